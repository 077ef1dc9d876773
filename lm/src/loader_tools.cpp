/*
 * Turns a model file's metadata and tensor data into checked values and bound tensors. KeyReader's
 * getters share one template that settles presence and stored type before the output is touched.
 * TensorLoader finds a descriptor, checks its shape and type, then points it at its bytes, mapped
 * or read from the file. Counters kept on the way feed unused_count and all_mapped, which are
 * meaningful only once loading is done. Failures return false with a message in error.
 */
#include "loader_tools.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "log_internal.h"

namespace lm {

namespace {

using tensor::GgufType;
using tensor::Tensor;
using tensor::Type;

// Whole numbers below 1e15 print in full, so 1048576 does not turn into 1.04858e+06; fractions,
// larger values, infinity and NaN go through %g.
std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, v == std::floor(v) && std::fabs(v) < 1e15 ? "%.0f" : "%g", v);
    return text;
}

bool type_allowed(Kind kind, Type type) {
    switch (kind) {
        case Kind::MATRIX: return type == Type::F32 || type == Type::F16 || type == Type::BF16 || type == Type::Q8_0;
        case Kind::VECTOR: return type == Type::F32 || type == Type::F16;
        case Kind::FACTORS: return type == Type::F32;
    }
    return false;
}

// Reads the file's bytes [offset, offset + size) into data.
bool read_at(int fd, uint8_t* data, size_t size, size_t offset) {
    size_t done = 0;
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped. Zero
    // means the file ended before size bytes, and counts as a failure like an error does.
    while (done < size) {
        const ssize_t n = pread(fd, data + done, size - done, off_t(offset + done));
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

// take runs only after the key is found with the expected type, so a failed or absent read leaves
// the caller's default in place. An absent optional key is a success and leaves error alone.
template <typename F>
bool KeyReader::read(const std::string& name, GgufType type, bool required, std::string& error, F&& take) const {
    const std::string key = prefix_ + name;
    const int64_t id = tensor::gguf_find_key(gguf_, key.c_str());
    if (id < 0) {
        if (required) error = "missing key '" + key + "'";
        return !required;
    }
    const GgufType stored = tensor::gguf_get_kv_type(gguf_, id);
    if (stored != type) {
        error = "key '" + key + "' has type " + tensor::gguf_type_name(stored) + ", expected " +
                tensor::gguf_type_name(type);
        return false;
    }
    take(id);
    return true;
}

bool KeyReader::u32(const std::string& name, uint32_t& out, bool required, std::string& error) const {
    return read(name, GgufType::UINT32, required, error, [&](int64_t id) { out = gguf_get_val_u32(gguf_, id); });
}

bool KeyReader::f32(const std::string& name, float& out, bool required, std::string& error) const {
    return read(name, GgufType::FLOAT32, required, error, [&](int64_t id) { out = gguf_get_val_f32(gguf_, id); });
}

bool KeyReader::str(const std::string& name, std::string& out, bool required, std::string& error) const {
    return read(name, GgufType::STRING, required, error, [&](int64_t id) { out = gguf_get_val_str(gguf_, id); });
}

bool settings_in_range(std::initializer_list<Setting> settings, const std::string& prefix, std::string& error) {
    for (const Setting& s : settings) {
        // Written as the in-range test because NaN fails both comparisons and so falls through to
        // the error; testing for value < min or value > max would let it pass.
        if (s.value >= s.min && s.value <= s.max) continue;
        error = prefix + s.name + " is " + number_text(s.value) + ", expected " + number_text(s.min) + ".." +
                number_text(s.max);
        return false;
    }
    return true;
}

std::string shape_text(const int64_t* ne, int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::to_string(ne[i]);
    return s + "]";
}

bool TensorLoader::get(const std::string& name, Kind kind, std::initializer_list<int64_t> shape, bool required,
                       Tensor*& out, std::string& error) {
    // An absent optional tensor leaves out null with find returning true, so there is nothing to
    // bring in and the call succeeds.
    return find(name, kind, shape, required, out, error) && (!out || bring_in(out, error));
}

bool TensorLoader::find(const std::string& name, Kind kind, std::initializer_list<int64_t> shape, bool required,
                        Tensor*& out, std::string& error) {
    LM_LOG_DEBUG("create_tensor: loading tensor %s", name.c_str());
    out = tensor::get_tensor(model_.meta, name);
    if (!out) {
        if (required) error = "missing tensor '" + name + "'";
        return !required;
    }
    // The set keeps a name looked up twice from being counted twice.
    if (requested_.insert(name).second) ++n_created_;
    // Dimensions not given count as 1, so {2048, 100} must match a stored {2048, 100, 1, 1}
    // exactly. shape may hold at most four entries.
    int64_t expected[4] = {1, 1, 1, 1};
    std::copy(shape.begin(), shape.end(), expected);
    if (!std::equal(expected, expected + 4, out->ne)) {
        error = "tensor '" + name + "' has wrong shape; expected " + shape_text(expected, int(shape.size())) +
                ", got " + shape_text(out->ne, std::max(int(shape.size()), tensor::n_dims(out)));
        return false;
    }
    if (!type_allowed(kind, out->type)) {
        error = "tensor '" + name + "' has unsupported type " + tensor::type_name(out->type);
        return false;
    }
    return true;
}

bool TensorLoader::bring_in(Tensor* t, std::string& error) {
    const int64_t id = tensor::gguf_find_tensor(gguf_, t->name.c_str());
    const size_t offset = tensor::gguf_get_data_offset(gguf_) + tensor::gguf_get_tensor_offset(gguf_, id);
    const size_t size = tensor::nbytes(t);
    // offset counts from the start of the file, which is also where the mapping starts. The
    // model's buffer starts at the data section instead, so that start is subtracted: with data at
    // 4096 and a tensor at 512 within it, the bytes lie at mapping + 4608 or buffer + 512.
    if (model_.mapping) {
        t->data = const_cast<uint8_t*>(model_.mapping->data()) + offset;
        ++n_mapped_;
        return true;
    }
    auto* data = static_cast<uint8_t*>(tensor::backend_buffer_get_base(model_.buffer)) +
                 (offset - tensor::gguf_get_data_offset(gguf_));
    if (!read_at(fd_, data, size, offset)) return error = "read failed for tensor '" + t->name + "'", false;
    t->data = data;
    return true;
}

bool TensorLoader::bring_in_own(Tensor* t, tensor::BufferType* buft, std::string& error) {
    const int64_t id = tensor::gguf_find_tensor(gguf_, t->name.c_str());
    const size_t offset = tensor::gguf_get_data_offset(gguf_) + tensor::gguf_get_tensor_offset(gguf_, id);
    tensor::Buffer* buffer = model_.own_buffer(buft, tensor::nbytes(t));
    if (!buffer) return error = "cannot allocate memory for tensor '" + t->name + "'", false;
    auto* data = static_cast<uint8_t*>(tensor::backend_buffer_get_base(buffer));
    if (!read_at(fd_, data, tensor::nbytes(t), offset)) {
        return error = "read failed for tensor '" + t->name + "'", false;
    }
    // Bound only after the read succeeded. The model owns the buffer, so a failed read need not
    // release it here.
    t->data = data;
    t->buffer = buffer;
    return true;
}

size_t TensorLoader::unused_count() const {
    // Synthesized tensors are in n_created_ but not in the file, so they are taken out: 10 in the
    // file, 9 created, 1 of them synthesized leaves 2 unused.
    return size_t(tensor::gguf_get_n_tensors(gguf_) - (n_created_ - n_synthesized_));
}

bool TensorLoader::all_mapped() const { return model_.mapping && n_mapped_ == n_created_ - n_synthesized_; }

}  // namespace lm
