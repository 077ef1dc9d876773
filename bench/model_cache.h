// The full-size random models the benchmarks run on: written once into the user's cache folder and
// written again when a file is missing or not the size its own header describes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "tensor/gguf.h"

namespace bench {

inline std::filesystem::path cached_model_path(const std::string& file_name) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path root =
        xdg && *xdg ? std::filesystem::path(xdg) : std::filesystem::path(home ? home : "/tmp") / ".cache";
    return root / "fennimar-bench" / file_name;
}

// True when the file's size is what its GGUF header describes (up to the padding of the last tensor),
// so an interrupted write or a file of other sizes is never benchmarked.
inline bool is_complete_gguf(const std::filesystem::path& path) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return false;
    tensor::GgufContext* gguf = tensor::gguf_init_from_file(path.c_str(), {true, nullptr});
    if (!gguf) return false;
    size_t end = 0;
    for (int64_t i = 0; i < tensor::gguf_get_n_tensors(gguf); ++i) {
        end = std::max(end, tensor::gguf_get_tensor_offset(gguf, i) + tensor::gguf_get_tensor_size(gguf, i));
    }
    const size_t expected = tensor::gguf_get_data_offset(gguf) + end;
    const bool complete = size >= expected && size - expected < tensor::gguf_get_alignment(gguf);
    tensor::gguf_free(gguf);
    return complete;
}

// A benchmark model in the cache: where it goes, about how large it is, and what writes it there.
struct CachedModel {
    std::filesystem::path path;  // a file, or a folder of files
    uint64_t bytes;
    std::function<bool(const std::string& path, std::string* error)> write;
    std::string gguf = {};  // for a folder: the GGUF file in it whose completeness stands for the whole

    // "PATH (about N GiB)", for the help and for the line before writing.
    std::string text() const {
        char size[32];
        std::snprintf(size, sizeof size, " (about %.1f GiB)", double(bytes) / double(uint64_t(1) << 30));
        return path.string() + size;
    }
};

// Writes the model unless a complete copy is there, after a line that says where and how large; false after a
// message.
inline bool ensure_cached_model(const CachedModel& model) {
    const auto complete = [&model] {
        return is_complete_gguf(model.gguf.empty() ? model.path : model.path / model.gguf);
    };
    if (complete()) return true;
    std::fprintf(stderr, "writing %s; later runs reuse it\n", model.text().c_str());
    std::error_code ec;
    std::filesystem::create_directories(model.path.parent_path(), ec);
    const std::filesystem::path partial = model.path.string() + ".partial";
    std::filesystem::remove_all(partial, ec);
    std::string error;
    if (!model.write(partial.string(), &error)) {
        std::fprintf(stderr, "cannot write the model: %s\n", error.c_str());
        return false;
    }
    std::filesystem::remove_all(model.path, ec);
    std::filesystem::rename(partial, model.path, ec);
    return !ec && complete();
}

}  // namespace bench
