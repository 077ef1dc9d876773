/*
 * Applies the requested faults to a tensor list and writes it out, optionally cut short. Shape and
 * omission faults change the list before writing, while the cut is made on the finished file,
 * since it needs the stored size and alignment. Failures go through fail, which gives the reason
 * and the false to return.
 */
#include "fixture_writer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace test_models {

namespace {

bool truncate_last_tensor(const std::string& path, size_t alignment, uint64_t last_size, std::string* error) {
    std::error_code ec;
    const uint64_t file_size = std::filesystem::file_size(path, ec);
    // The file is taken to end with the last tensor padded to the alignment: 100 bytes at
    // alignment 32 take up 128, so the new size is file_size - 128 + 50.
    const uint64_t padded = (last_size + alignment - 1) / alignment * alignment;
    if (!ec) std::filesystem::resize_file(path, file_size - padded + last_size / 2, ec);
    return !ec || fail(error, "cannot truncate '" + path + "': " + ec.message());
}

}  // namespace

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

RandomTensor* find_tensor(std::vector<RandomTensor>& tensors, const std::string& name) {
    const auto it = std::find_if(tensors.begin(), tensors.end(), [&](const auto& t) { return t.name == name; });
    return it == tensors.end() ? nullptr : &*it;
}

bool apply_tensor_faults(const std::string& missing_tensor, const std::string& wrong_shape_tensor,
                         std::vector<RandomTensor>& tensors, std::string* error) {
    // The shape comes first so that one tensor may be named for both faults; once erased, it could
    // no longer be found.
    if (!wrong_shape_tensor.empty()) {
        RandomTensor* t = find_tensor(tensors, wrong_shape_tensor);
        if (!t) return fail(error, "no tensor '" + wrong_shape_tensor + "' to give a wrong shape");
        t->ne.back() += 1;
    }
    if (!missing_tensor.empty()) {
        const RandomTensor* t = find_tensor(tensors, missing_tensor);
        if (!t) return fail(error, "no tensor '" + missing_tensor + "' to leave out");
        tensors.erase(tensors.begin() + (t - tensors.data()));
    }
    return true;
}

bool write_fixture_gguf(tensor::GgufContext* gguf, const std::vector<RandomTensor>& tensors, const std::string& path,
                        bool truncated, std::string* error) {
    if (!write_random_gguf(gguf, tensors, path, error)) return false;
    if (!truncated || tensors.empty()) return true;
    // Relies on the context holding the tensors in list order, so the last index is the last data
    // in the file.
    const uint64_t last_size = tensor::gguf_get_tensor_size(gguf, int64_t(tensors.size()) - 1);
    if (truncate_last_tensor(path, tensor::gguf_get_alignment(gguf), last_size, error)) return true;
    // A separate code, so a failed removal neither throws nor replaces the reason already stored.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return false;
}

}  // namespace test_models
