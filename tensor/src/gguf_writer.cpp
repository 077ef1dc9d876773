/*
 * Builds a GGUF context from key-value pairs and tensors and serialises it to a file or a byte
 * vector. The setters build a pair and hand it to store, while gguf_add_tensor copies a tensor's
 * description and bytes into ctx->infos and assigns its offset. Both write functions give a Writer
 * a Sink, then call meta before data. Offsets are fixed before writing, so the padding in
 * Writer::data must follow the same alignment and round_up as the layout code. Failures are
 * logged, and a setter returning void leaves no other sign of them.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "gguf_context.h"
#include "tensor/log.h"

namespace tensor {

namespace {

using Sink = std::function<void(const void* data, size_t n)>;

// Rounds up to a multiple of alignment, which must not be zero: with 32, 33 becomes 64 and 64
// stays 64.
uint64_t round_up(uint64_t n, uint64_t alignment) { return (n + alignment - 1) / alignment * alignment; }

// Runs body, turning an exception into one error line of fn.
template <typename F>
bool guarded(const char* fn, F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first.
        log_error("%s: out of memory", fn);
    } catch (const std::exception& e) {
        log_error("%s: %s", fn, e.what());
    }
    return false;
}

// Tests the raw pointer before a std::string is built from it, which would be undefined for null.
// fn names the public function in the log line.
bool check_key(const GgufContext* ctx, const char* key, const char* fn) {
    if (!ctx) {
        log_error("%s: no GGUF context", fn);
        return false;
    }
    if (!key || !*key) {
        log_error("%s: the key is empty", fn);
        return false;
    }
    return true;
}

// Offsets are the running total of the data blocks, each padded to the alignment.
void lay_out_tensors(GgufContext* ctx) {
    uint64_t offset = 0;
    for (GgufTensorInfo& info : ctx->infos) {
        // Counted from the start of the data section, not of the file. With alignment 32, sizes
        // 100 and 40 get offsets 0 and 128.
        info.offset = offset;
        offset += round_up(info.size, ctx->alignment);
    }
}

// The alignment key steers the data layout, so only a value a reader accepts is taken.
bool apply_alignment(GgufContext* ctx, const GgufKv& kv, const char* fn) {
    // Stays 0 for an array or another type, and 0 is no power of two, so the one test below
    // rejects a wrong type and a wrong value alike.
    uint32_t alignment = 0;
    if (!kv.is_array && kv.type == GgufType::UINT32) std::memcpy(&alignment, kv.data.data(), sizeof alignment);
    if (!is_power_of_two(alignment)) {
        log_error("%s: %s must be a u32 non-zero power of two", fn, GGUF_KEY_ALIGNMENT);
        return false;
    }
    ctx->alignment = alignment;
    // Tensors added earlier were placed with the old alignment, so their offsets are recomputed.
    lay_out_tensors(ctx);
    return true;
}

// Adds kv, replacing (and moving to the end) any pair with the same key.
bool store(GgufContext* ctx, GgufKv kv, const char* fn) {
    // Runs before the old pair is erased, so a rejected alignment leaves the stored pair and the
    // layout unchanged.
    if (kv.key == GGUF_KEY_ALIGNMENT && !apply_alignment(ctx, kv, fn)) return false;
    std::erase_if(ctx->kv, [&](const GgufKv& old) { return old.key == kv.key; });
    ctx->kv.push_back(std::move(kv));
    return true;
}

// T decides how many bytes are stored and type which tag is written, so the two must have the same
// width.
template <typename T>
void set_scalar(GgufContext* ctx, const char* key, GgufType type, T value, const char* fn) {
    if (!check_key(ctx, key, fn)) return;
    guarded(fn, [&] {
        GgufKv kv;
        kv.key = key;
        kv.type = type;
        kv.data.resize(sizeof value);
        std::memcpy(kv.data.data(), &value, sizeof value);
        return store(ctx, std::move(kv), fn);
    });
}

// Serialises a context in file order, counting bytes so that padding can follow.
class Writer {
public:
    explicit Writer(Sink sink) : sink_(std::move(sink)) {}

    void meta(const GgufContext& ctx) {
        bytes("GGUF", 4);
        value(GGUF_VERSION);
        // value writes as many bytes as its argument's type has, so the cast fixes the width of
        // the count in the file.
        value(int64_t(ctx.infos.size()));
        value(int64_t(ctx.kv.size()));
        for (const GgufKv& kv : ctx.kv) pair(kv);
        for (const GgufTensorInfo& info : ctx.infos) tensor_info(info);
    }

    void data(const GgufContext& ctx) {
        if (ctx.infos.empty()) return;
        // written_ already includes the metadata, so this aligns the start of the data section:
        // 1000 bytes of metadata at alignment 32 get 24 zeros.
        pad_to(ctx.alignment);
        for (const GgufTensorInfo& info : ctx.infos) {
            if (info.data.empty()) {
                // A tensor without data still takes up its full size, otherwise the offsets of the
                // tensors after it would be wrong.
                zeros(info.size);
            } else {
                bytes(info.data.data(), info.data.size());
            }
            pad_to(ctx.alignment);
        }
    }

private:
    // The one place that calls the sink, which keeps written_ equal to the position in the output.
    void bytes(const void* p, size_t n) {
        if (n == 0) return;  // p may be null for an empty value
        sink_(p, n);
        written_ += n;
    }

    // Copies the object representation, so numbers go out in the host's byte order.
    template <typename T>
    void value(T v) {
        bytes(&v, sizeof v);
    }

    // A 64-bit length and then the bytes without a terminator: "abc" takes 11 bytes.
    void string(const std::string& s) {
        value(uint64_t(s.size()));
        bytes(s.data(), s.size());
    }

    // Goes out in pieces of at most 4096 bytes, so no buffer of size n is needed: 10000 becomes
    // 4096, 4096 and 1808.
    void zeros(uint64_t n) {
        static constexpr uint8_t kZeros[4096] = {};
        while (n > 0) {
            const size_t chunk = n < sizeof kZeros ? size_t(n) : sizeof kZeros;
            bytes(kZeros, chunk);
            n -= chunk;
        }
    }

    void pad_to(uint64_t alignment) { zeros(round_up(written_, alignment) - written_); }

    void pair(const GgufKv& kv) {
        string(kv.key);
        // kv.type holds the element type of an array, so the ARRAY tag is written separately,
        // ahead of the element type and count.
        if (kv.is_array) {
            value(uint32_t(GgufType::ARRAY));
            value(uint32_t(kv.type));
            value(uint64_t(kv.count()));
        } else {
            value(uint32_t(kv.type));
        }
        // A single string is stored as one entry of strs, so the loop serves scalars and arrays.
        if (kv.type == GgufType::STRING) {
            for (const std::string& s : kv.strs) string(s);
        } else {
            bytes(kv.data.data(), kv.data.size());
        }
    }

    void tensor_info(const GgufTensorInfo& info) {
        // Trailing extents of 1 are implied; an extent of 0 must still be written.
        uint32_t n_dims = 1;
        // Keeps the last dimension whose extent is not 1: 8, 1, 3 followed by ones gives 3, and
        // all ones gives 1.
        for (uint32_t d = 1; d < uint32_t(MAX_DIMS); ++d) {
            if (info.ne[d] != 1) n_dims = d + 1;
        }
        string(info.name);
        value(n_dims);
        for (uint32_t d = 0; d < n_dims; ++d) value(info.ne[d]);
        value(uint32_t(info.type));
        value(info.offset);
    }

    Sink sink_;
    uint64_t written_ = 0;
};

// The result points into ctx->infos and is valid only until that vector changes.
GgufTensorInfo* find_info(GgufContext* ctx, const char* name) {
    for (GgufTensorInfo& info : ctx->infos) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

bool check_new_tensor(GgufContext* ctx, const Tensor* t) {
    if (!ctx || !t) {
        log_error("gguf_add_tensor: no %s given", ctx ? "tensor" : "GGUF context");
        return false;
    }
    const std::string shown = gguf_printable(t->name);
    if (t->name.empty() || t->name.size() > GGUF_MAX_NAME) {
        log_error("gguf_add_tensor: tensor name '%s' has %zu bytes but must have 1 to %zu", shown.c_str(),
                  t->name.size(), GGUF_MAX_NAME);
        return false;
    }
    // find_info takes a C string, which would end at the NUL, so this test must precede the
    // duplicate check.
    if (t->name.find('\0') != std::string::npos) {
        log_error("gguf_add_tensor: tensor name '%s' holds a NUL byte", shown.c_str());
        return false;
    }
    if (find_info(ctx, t->name.c_str())) {
        log_error("gguf_add_tensor: duplicate tensor name '%s'", shown.c_str());
        return false;
    }
    // gguf_add_tensor copies the data as one run of nbytes(t) bytes, which is right only for a
    // contiguous tensor.
    if (!type_is_known(t->type) || is_poison(t) || !is_contiguous(t)) {
        log_error("gguf_add_tensor: tensor '%s' is not a contiguous tensor of a known type", shown.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Returns null when the allocation fails; otherwise the caller owns the context.
GgufContext* gguf_init_empty() { return new (std::nothrow) GgufContext(); }

// The fixed-size setters differ only in the type they store.
#define TENSOR_GGUF_SET_VAL(T, suffix, gguf_type)                                \
    void gguf_set_val_##suffix(GgufContext* ctx, const char* key, T val) {       \
        set_scalar(ctx, key, GgufType::gguf_type, val, "gguf_set_val_" #suffix); \
    }

TENSOR_GGUF_SET_VAL(uint8_t, u8, UINT8)
TENSOR_GGUF_SET_VAL(int8_t, i8, INT8)
TENSOR_GGUF_SET_VAL(uint16_t, u16, UINT16)
TENSOR_GGUF_SET_VAL(int16_t, i16, INT16)
TENSOR_GGUF_SET_VAL(uint32_t, u32, UINT32)
TENSOR_GGUF_SET_VAL(int32_t, i32, INT32)
TENSOR_GGUF_SET_VAL(float, f32, FLOAT32)
TENSOR_GGUF_SET_VAL(uint64_t, u64, UINT64)
TENSOR_GGUF_SET_VAL(int64_t, i64, INT64)
TENSOR_GGUF_SET_VAL(double, f64, FLOAT64)

#undef TENSOR_GGUF_SET_VAL

void gguf_set_val_bool(GgufContext* ctx, const char* key, bool val) {
    // Stored as a byte of exactly 0 or 1, whatever the size of bool on the platform.
    set_scalar(ctx, key, GgufType::BOOL, uint8_t(val ? 1 : 0), "gguf_set_val_bool");
}

void gguf_set_val_str(GgufContext* ctx, const char* key, const char* val) {
    if (!check_key(ctx, key, "gguf_set_val_str")) return;
    if (!val) {
        log_error("gguf_set_val_str: no string given for key '%s'", key);
        return;
    }
    guarded("gguf_set_val_str", [&] {
        GgufKv kv;
        kv.key = key;
        kv.type = GgufType::STRING;
        kv.strs.emplace_back(val);
        return store(ctx, std::move(kv), "gguf_set_val_str");
    });
}

void gguf_set_arr_data(GgufContext* ctx, const char* key, GgufType type, const void* data, size_t n) {
    if (!check_key(ctx, key, "gguf_set_arr_data")) return;
    const size_t element = gguf_type_size(type);
    // The division keeps n * element below from wrapping: with 8-byte elements and a 64-bit
    // size_t, n = 2^61 would give 0. Null data is accepted when n is 0, which stores an empty
    // array.
    if (element == 0 || (n > 0 && !data) || n > SIZE_MAX / element) {
        log_error("gguf_set_arr_data: key '%s': need %zu values of a fixed-size type, got type %s%s", key, n,
                  gguf_type_name(type), n > 0 && !data ? " and no data" : "");
        return;
    }
    guarded("gguf_set_arr_data", [&] {
        GgufKv kv;
        kv.key = key;
        kv.type = type;
        kv.is_array = true;
        const auto* bytes = static_cast<const uint8_t*>(data);
        kv.data.assign(bytes, bytes + n * element);
        return store(ctx, std::move(kv), "gguf_set_arr_data");
    });
}

void gguf_set_arr_str(GgufContext* ctx, const char* key, const char** data, size_t n) {
    if (!check_key(ctx, key, "gguf_set_arr_str")) return;
    bool missing = n > 0 && !data;
    // A null data array sets missing beforehand, so the loop never indexes it. Every entry is
    // checked before any is turned into a std::string.
    for (size_t i = 0; !missing && i < n; ++i) missing = !data[i];
    if (missing) {
        log_error("gguf_set_arr_str: key '%s': a string is missing", key);
        return;
    }
    guarded("gguf_set_arr_str", [&] {
        GgufKv kv;
        kv.key = key;
        kv.type = GgufType::STRING;
        kv.is_array = true;
        kv.strs.assign(data, data + n);
        return store(ctx, std::move(kv), "gguf_set_arr_str");
    });
}

bool gguf_add_tensor(GgufContext* ctx, const Tensor* t) {
    if (!check_new_tensor(ctx, t)) return false;
    return guarded("gguf_add_tensor", [&] {
        GgufTensorInfo info;
        info.name = t->name;
        info.type = t->type;
        for (int d = 0; d < MAX_DIMS; ++d) info.ne[d] = t->ne[d];
        info.size = nbytes(t);
        // The context keeps its own copy of the bytes. Without data the block stays empty until
        // gguf_set_tensor_data fills it, and is written as zeros if that never happens.
        if (t->data) {
            const auto* bytes = static_cast<const uint8_t*>(t->data);
            info.data.assign(bytes, bytes + info.size);
        }
        if (!ctx->infos.empty()) {
            const GgufTensorInfo& last = ctx->infos.back();
            // Extends the layout by one block, as lay_out_tensors would: a last tensor at 128 with
            // 40 bytes and alignment 32 puts this one at 192.
            info.offset = last.offset + round_up(last.size, ctx->alignment);
        }
        // Added only once complete, so an exception while copying the data leaves no partial entry
        // behind.
        ctx->infos.push_back(std::move(info));
        return true;
    });
}

bool gguf_set_tensor_data(GgufContext* ctx, const char* name, const void* data) {
    GgufTensorInfo* info = ctx && name ? find_info(ctx, name) : nullptr;
    if (!info || !data) {
        log_error("gguf_set_tensor_data: %s", !info ? "no such tensor" : "no data given");
        return false;
    }
    return guarded("gguf_set_tensor_data", [&] {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The caller must supply info->size bytes, the size recorded when the tensor was added.
        // The offsets therefore stay valid.
        info->data.assign(bytes, bytes + info->size);
        return true;
    });
}

bool gguf_write_to_file(const GgufContext* ctx, const char* path, bool only_meta) {
    if (!ctx || !path) {
        log_error("gguf_write_to_file: no %s given", ctx ? "path" : "GGUF context");
        return false;
    }
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        log_error("gguf_write_to_file: '%s': cannot open: %s", escape_log_value(path).c_str(), std::strerror(errno));
        return false;
    }
    int error = 0;
    const bool emitted = guarded("gguf_write_to_file", [&] {
        Writer writer([&](const void* p, size_t n) {
            // The first failure is kept and turns later calls into no-ops, so Writer runs on
            // without touching the file. EIO stands in when errno was not set.
            if (error == 0 && std::fwrite(p, 1, n, f) != n) error = errno ? errno : EIO;
        });
        writer.meta(*ctx);
        if (!only_meta) writer.data(*ctx);
        return true;
    });
    // fclose flushes the remaining buffer, so a full disk may show up only here. An earlier error
    // takes precedence.
    if (std::fclose(f) != 0 && error == 0) error = errno ? errno : EIO;
    if (emitted && error == 0) return true;
    // When emitted is false, guarded has already logged the exception.
    if (emitted) log_error("gguf_write_to_file: '%s': cannot write: %s", escape_log_value(path).c_str(), std::strerror(error));
    // An incomplete file is not left behind; whatever was at path before was already truncated by
    // fopen.
    std::remove(path);
    return false;
}

std::vector<uint8_t> gguf_write_to_buffer(const GgufContext* ctx) {
    std::vector<uint8_t> out;
    if (!ctx) {
        log_error("gguf_write_to_buffer: no GGUF context");
        return out;
    }
    const bool ok = guarded("gguf_write_to_buffer", [&] {
        Writer writer([&](const void* p, size_t n) {
            const auto* bytes = static_cast<const uint8_t*>(p);
            out.insert(out.end(), bytes, bytes + n);
        });
        writer.meta(*ctx);
        writer.data(*ctx);
        return true;
    });
    // Drops partial output, so an empty vector is the sign of failure.
    if (!ok) out.clear();
    return out;
}

}  // namespace tensor
