/*
 * Brings chosen tensors of a GGUF file into memory in steps that a loader calls in order: open the
 * metadata, make a weight context, select tensors by name prefix, then bind their bytes. Selection
 * yields descriptors without data, each paired with a file offset, and binding either points them
 * into a mapping of the file or copies the bytes to a backend buffer. GgufWeightMemory holds
 * whichever of these is in use and must live as long as the tensors are read. A step that fails
 * leaves what exists so far in the caller's variables, where gguf_release can free it.
 */
#include "gguf_tensor_reader.h"

#include <cstring>

#include "lm/common_log.h"
#include "tensor/log.h"

namespace {

// Compares just the prefix's own length, so "enc." matches "enc.0.weight". An empty prefix matches
// every name, and an empty list matches none.
bool has_prefix(const char* name, const std::vector<std::string>& prefixes) {
    for (const std::string& p : prefixes) {
        if (std::strncmp(name, p.c_str(), p.size()) == 0) return true;
    }
    return false;
}

}  // namespace

bool gguf_open_metadata(const std::string& path, const char* who, tensor::GgufContext*& gguf,
                        tensor::Context*& meta_ctx) {
    // One call yields two results: the returned handle for keys and offsets, and meta_ctx, filled
    // through the pointer, for the tensor descriptors. Both are checked because later steps need
    // both.
    gguf = tensor::gguf_init_from_file(path.c_str(), {true, &meta_ctx});
    if (!gguf) {
        lm::log_err("%s: failed to open GGUF: %s\n", who, tensor::escape_log_value(path).c_str());
        return false;
    }
    // gguf is already open here and stays with the caller, who releases it after this failure.
    if (!meta_ctx) {
        lm::log_err("%s: GGUF metadata context is null: %s\n", who, tensor::escape_log_value(path).c_str());
        return false;
    }
    return true;
}

tensor::Context* gguf_new_weight_context(const tensor::GgufContext* gguf, const std::string& path, const char* who) {
    const int64_t n_tensors = tensor::gguf_get_n_tensors(gguf);
    if (n_tensors == 0) {
        lm::log_err("%s: no tensors in GGUF: %s\n", who, tensor::escape_log_value(path).c_str());
        return nullptr;
    }
    // Sized for descriptors alone, with one spare: a file of 3 tensors gets room for 4. The
    // weights themselves are given memory later, by gguf_bind_weights.
    tensor::Context* ctx = tensor::init({size_t(n_tensors + 1) * tensor::tensor_overhead(), nullptr, true});
    if (!ctx) lm::log_err("%s: failed to initialize weight context\n", who);
    return ctx;
}

bool gguf_select_tensors(const tensor::GgufContext* gguf, tensor::Context* meta_ctx, tensor::Context* weight_ctx,
                         const std::vector<std::string>& prefixes, const char* who,
                         std::vector<GgufTensorSlot>& selected) {
    // The offsets stored per tensor count from the start of the data section, so this base is
    // added to each: a base of 4096 and a tensor offset of 256 give byte 4352 of the file.
    const uint64_t data_offset = tensor::gguf_get_data_offset(gguf);
    for (int64_t i = 0; i < tensor::gguf_get_n_tensors(gguf); ++i) {
        const char* name = tensor::gguf_get_tensor_name(gguf, i);
        if (!name || !*name || !has_prefix(name, prefixes)) continue;
        // The descriptor is found by name, which ties the file's tensor list to the separate
        // metadata context.
        const tensor::Tensor* desc = tensor::get_tensor(meta_ctx, name);
        if (!desc) {
            lm::log_err("%s: missing tensor metadata for %s\n", who, name);
            return false;
        }
        // The new descriptor lives in weight_ctx and so does not depend on meta_ctx. Slots are
        // appended, so a second call with other prefixes adds to the same list, and slots added
        // before a failure remain.
        selected.push_back({tensor::set_name(tensor::dup_tensor(weight_ctx, desc), name),
                            data_offset + tensor::gguf_get_tensor_offset(gguf, i)});
    }
    return true;
}

namespace {

bool bind_in_place(const tensor::MappedFile& file, const std::vector<GgufTensorSlot>& selected, const char* who,
                   GgufWeightMemory& memory) {
    // Wraps the whole mapping, header included, as one buffer, which lets the absolute offsets be
    // used unchanged below. The buffer refers to the mapping's bytes, so the mapping has to
    // outlive it.
    memory.buffer = tensor::backend_cpu_buffer_from_ptr(file.data(), file.size());
    if (!memory.buffer) {
        lm::log_err("%s: failed to allocate weight buffer\n", who);
        return false;
    }
    tensor::backend_buffer_set_usage(memory.buffer, tensor::BufferUsage::WEIGHTS);
    for (const auto& [t, offset] : selected) {
        if (!tensor::backend_tensor_alloc(memory.buffer, t, file.data() + offset)) return false;
    }
    return true;
}

bool copy_into_backend(const tensor::MappedFile& file, tensor::Context* weight_ctx, tensor::Backend* backend,
                       const std::vector<GgufTensorSlot>& selected, const char* who, GgufWeightMemory& memory) {
    tensor::BufferType* buft = tensor::backend_get_default_buffer_type(backend);
    // Gives memory to the tensors of weight_ctx, which sets the data pointers that the copy below
    // writes through; that memory must be reachable by the CPU.
    memory.buffer = tensor::backend_alloc_ctx_tensors_from_buft(weight_ctx, buft);
    if (!memory.buffer) {
        lm::log_err("%s: failed to allocate weight buffer\n", who);
        return false;
    }
    tensor::backend_buffer_set_usage(memory.buffer, tensor::BufferUsage::WEIGHTS);
    for (const auto& [t, offset] : selected) std::memcpy(t->data, file.data() + offset, tensor::nbytes(t));
    return true;
}

}  // namespace

bool gguf_bind_weights(const std::string& path, const tensor::GgufContext* gguf, tensor::Context* weight_ctx,
                       tensor::Backend* backend, const std::vector<GgufTensorSlot>& selected, const char* who,
                       GgufWeightMemory& memory) {
    std::string reason;
    memory.file = tensor::MappedFile::open(path.c_str(), &reason);
    // Two failures share this line: the file could not be mapped, or it now ends before its data
    // section begins. The message picks its reason by whether a mapping exists.
    if (!memory.file || memory.file->size() < tensor::gguf_get_data_offset(gguf)) {
        lm::log_err("%s: failed to map GGUF: %s: %s\n", who, tensor::escape_log_value(path).c_str(),
                    memory.file ? "the file changed since it was read" : reason.c_str());
        return false;
    }
    // The reader checked every tensor's range against the size it saw; a file that shrank since
    // then is refused rather than read past its end.
    for (const auto& [t, offset] : selected) {
        // Ending exactly at the file's end is allowed: in a file of 1000 bytes, offset 900 with
        // 100 bytes passes and 101 bytes fails. This runs before both ways of binding, since each
        // relies on it.
        if (offset + tensor::nbytes(t) > memory.file->size()) {
            lm::log_err("%s: tensor %s lies beyond the end of the file\n", who, t->name.c_str());
            return false;
        }
    }
    if (!tensor::gguf_data_usable_in_place(gguf)) {
        const bool copied = copy_into_backend(*memory.file, weight_ctx, backend, selected, who, memory);
        // After copying, the weights no longer depend on the file, so the mapping is dropped, also
        // when the copy failed.
        memory.file.reset();
        return copied;
    }
    if (!bind_in_place(*memory.file, selected, who, memory)) return false;
    // Worth doing on this path alone, because here the mapping stays and the weights are read from
    // it directly.
    memory.file->prefault();
    return true;
}

// The buffer may point into the mapping, so it goes first. Resetting the shared pointer gives up
// this holder's share of the file.
void GgufWeightMemory::release() {
    tensor::backend_buffer_free(buffer);
    buffer = nullptr;
    file.reset();
}

// The handles are taken by reference so that the caller's own variables become null and cannot be
// used after the release.
void gguf_release(GgufWeightMemory& memory, tensor::Context*& weight_ctx, tensor::Context*& meta_ctx,
                  tensor::GgufContext*& gguf) {
    memory.release();
    tensor::free(weight_ctx);
    weight_ctx = nullptr;
    tensor::free(meta_ctx);
    meta_ctx = nullptr;
    tensor::gguf_free(gguf);
    gguf = nullptr;
}

int64_t gguf_scalar_key(const tensor::GgufContext* gguf, const std::string& key, tensor::GgufType type) {
    if (!gguf) return -1;
    const int64_t id = tensor::gguf_find_key(gguf, key.c_str());
    // Id 0 is a valid key, hence the test for zero or more. The type must match exactly: a number
    // stored as unsigned but asked for as signed gives -1, as does a missing key.
    return id >= 0 && tensor::gguf_get_kv_type(gguf, id) == type ? id : -1;
}
