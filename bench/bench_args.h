// The benchmarks' command line: optional whole numbers in a fixed order, each with its range and
// default, and --help. Anything else is refused with a message, so a mistyped argument never runs a
// benchmark (and writes its fixtures) with a value nobody asked for.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace bench {

struct NumberArg {
    const char* name;          // as the usage line shows it
    int min, max;
    int* value;                // holds the default, then what the command line gave
    const char* default_text;  // how the usage describes the default; null prints the number
};

// Reads argv's numbers into args in order. Returns nothing to go on, else the exit status: 0 after
// --help or -h (usage line, `about`, each argument's range and default), 2 after a refusal.
inline std::optional<int> read_args(int argc, char** argv, const std::string& about,
                                     std::initializer_list<NumberArg> args) {
    const std::string program = std::filesystem::path(argc > 0 ? argv[0] : "bench").filename().string();
    std::string usage = "Usage: " + program;
    for (const NumberArg& a : args) usage += std::string(" [") + a.name + "]";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s\n\n%s\n", usage.c_str(), about.c_str());
            if (args.size() > 0) std::printf("\n");
            for (const NumberArg& a : args) {
                const std::string fallback = a.default_text ? a.default_text : std::to_string(*a.value);
                std::printf("  %-9s %d to %d (default: %s)\n", a.name, a.min, a.max, fallback.c_str());
            }
            return 0;
        }
    }
    const NumberArg* a = args.begin();
    for (int i = 1; i < argc; ++i, ++a) {
        const char* text = argv[i];
        const char* end = text + std::strlen(text);
        int n = 0;
        const auto [stop, error] = std::from_chars(text, end, n);
        const bool number = error == std::errc{} && stop == end;
        if (!number && text[0] == '-') {
            std::fprintf(stderr, "%s: unknown option '%s'\n%s (see --help)\n", program.c_str(), text, usage.c_str());
            return 2;
        }
        if (a == args.end()) {
            std::fprintf(stderr, "%s: too many arguments\n%s (see --help)\n", program.c_str(), usage.c_str());
            return 2;
        }
        if (!number || n < a->min || n > a->max) {
            std::fprintf(stderr, "%s: %s must be a whole number from %d to %d, not '%s'\n%s (see --help)\n",
                         program.c_str(), a->name, a->min, a->max, text, usage.c_str());
            return 2;
        }
        *a->value = n;
    }
    return std::nullopt;
}

}  // namespace bench
