// make-test-models: writes the fixture model files into a folder, tiny ones for tests or real-sized
// ones with random weights for benchmarks.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "test_models/acoustic_model.h"
#include "test_models/base_model.h"
#include "test_models/moe_model.h"

namespace {

enum class Size { Tiny, Full };

// One file of the model pair and the writer that makes it at a size.
struct ModelFile {
    // File name inside the output folder, not a full path.
    const char* name;
    // Returns false on failure, with the reason in error.
    bool (*write)(Size size, const std::string& path, std::string* error);
};

// Tiny is simply the default-constructed options, so changing those defaults changes the test
// models too.
bool write_base(Size size, const std::string& path, std::string* error) {
    const test_models::BaseModelOptions options =
        size == Size::Full ? test_models::full_size_base_model() : test_models::BaseModelOptions{};
    return test_models::write_base_model(options, path, error);
}

bool write_acoustic(Size size, const std::string& path, std::string* error) {
    const test_models::AcousticModelOptions options =
        size == Size::Full ? test_models::full_size_acoustic_model() : test_models::AcousticModelOptions{};
    return test_models::write_acoustic_model(options, path, error);
}

// Written in this order; main stops at the first failure, leaving the files already written in
// place.
constexpr ModelFile kModelFiles[] = {
    {"base.gguf", write_base},
    {"acoustic.gguf", write_acoustic},
};

struct Arguments {
    Size size = Size::Tiny;
    std::string out;
    bool moe = false;
    bool help = false;
};

void print_usage(FILE* stream) {
    std::fprintf(stream,
                 "usage: make-test-models [--moe] --size tiny|full --out DIR\n"
                 "Writes the fixture model files into DIR, creating it if needed: tiny models for tests,\n"
                 "or real-sized ones with random weights for benchmarks. With --moe, the mixture-of-experts\n"
                 "set instead: moe.gguf, moe-stripped.gguf and moe-experts/.\n");
}

// Fills args from the command line; returns what is wrong with it, or "" when nothing is.
std::string parse_arguments(int argc, char** argv, Arguments& args) {
    // Arguments::size starts out as a valid value, so only this flag can tell whether --size was
    // given.
    bool have_size = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            // Help ends parsing at once, so a missing --size or --out is not reported; a mistake
            // earlier on the line still returns first.
            args.help = true;
            return "";
        }
        if (arg == "--moe") {
            args.moe = true;
            continue;
        }
        if (arg != "--size" && arg != "--out") return "unknown argument '" + std::string(arg) + "'";
        // Tested before argv is read, since argv[argc] is null and cannot make a string_view.
        if (i + 1 == argc) return std::string(arg) + " needs a value";
        // Advancing i here keeps the loop from reading the value as the next option.
        const std::string_view value = argv[++i];
        if (arg == "--out") {
            args.out = value;
        } else if (value == "tiny" || value == "full") {
            args.size = value == "full" ? Size::Full : Size::Tiny;
            have_size = true;
        } else {
            return "--size must be tiny or full, not '" + std::string(value) + "'";
        }
    }
    // Both options are required with --moe as well. If one is repeated, the last value wins.
    if (!have_size) return "--size is required";
    // Catches an explicit empty value as well as an absent option.
    if (args.out.empty()) return "--out is required";
    return "";
}

// Times the writer alone, as the clock is read again before the file size is looked up. On failure
// it prints the writer's message and returns false for main to turn into the exit code.
bool write_file(const ModelFile& file, Size size, const std::filesystem::path& folder) {
    const std::string path = (folder / file.name).string();
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!file.write(size, path, &error)) {
        std::fprintf(stderr, "make-test-models: %s\n", error.c_str());
        return false;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::error_code ec;
    // The error_code overload does not throw; if the size cannot be read, the line shows 0.0 MB
    // and the file still counts as written.
    const auto bytes = std::filesystem::file_size(path, ec);
    std::printf("%s: %.1f MB in %.2f s\n", path.c_str(), ec ? 0.0 : double(bytes) / 1e6, elapsed.count());
    return true;
}

// Takes the folder rather than a file path because one call makes the whole set, so only the time
// is reported, not a size.
bool write_moe(Size size, const std::string& folder) {
    const test_models::MoeModelOptions options =
        size == Size::Full ? test_models::full_size_moe_model() : test_models::MoeModelOptions{};
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!test_models::write_moe_fixture(options, folder, &error)) {
        std::fprintf(stderr, "make-test-models: %s\n", error.c_str());
        return false;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%s: mixture-of-experts set in %.2f s\n", folder.c_str(), elapsed.count());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    const std::string problem = parse_arguments(argc, argv, args);
    // Looked at before problem, so help exits with 0 and prints to stdout, while a bad command
    // line exits with 1 and prints to stderr.
    if (args.help) {
        print_usage(stdout);
        return 0;
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "make-test-models: %s\n", problem.c_str());
        print_usage(stderr);
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(args.out, ec);
    // The test is on ec because create_directories also returns false when the folder already
    // exists, which is fine here.
    if (ec) {
        std::fprintf(stderr, "make-test-models: cannot create '%s': %s\n", args.out.c_str(), ec.message().c_str());
        return 1;
    }
    // The mixture-of-experts set replaces the base and acoustic pair; one run never writes both.
    if (args.moe) return write_moe(args.size, args.out) ? 0 : 1;
    for (const ModelFile& file : kModelFiles) {
        if (!write_file(file, args.size, args.out)) return 1;
    }
    return 0;
}
