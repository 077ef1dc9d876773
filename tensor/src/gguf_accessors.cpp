/*
 * Answers questions about a GGUF context in memory: a find function turns a key or tensor name
 * into an id, and the getters take that id. Getters with an id pass through one of three checks,
 * which log a null context or a bad id and give null; the getter then returns a neutral value such
 * as 0, "" or COUNT. Queries without an id stay silent on a null context. Strings and arrays are
 * handed out as pointers into the context, so they last only until it is freed or the vector
 * behind them changes.
 */
#include <cstring>

#include "gguf_context.h"
#include "tensor/log.h"

namespace tensor {

namespace {

using ll = long long;

// fn is the public function's name, put in front of the message. The sign is tested before the
// cast to unsigned, so the -1 of a failed find is reported as it stands. With 3 pairs, ids 0 to 2
// pass and 3 is refused.
const GgufKv* checked_kv(const GgufContext* ctx, int64_t key_id, const char* fn) {
    if (!ctx) {
        log_error("%s: no GGUF context", fn);
        return nullptr;
    }
    if (key_id < 0 || uint64_t(key_id) >= ctx->kv.size()) {
        log_error("%s: key id %lld is outside [0, %zu)", fn, ll(key_id), ctx->kv.size());
        return nullptr;
    }
    return &ctx->kv[size_t(key_id)];
}

// A null from checked_kv has already been logged, so only a scalar is reported here and a bad call
// gives one message.
const GgufKv* checked_array(const GgufContext* ctx, int64_t key_id, const char* fn) {
    const GgufKv* kv = checked_kv(ctx, key_id, fn);
    if (kv && !kv->is_array) {
        log_error("%s: key '%s' holds a %s, not an array", fn, gguf_printable(kv->key).c_str(),
                  gguf_type_name(kv->type));
        return nullptr;
    }
    return kv;
}

const GgufTensorInfo* checked_info(const GgufContext* ctx, int64_t tensor_id, const char* fn) {
    if (!ctx) {
        log_error("%s: no GGUF context", fn);
        return nullptr;
    }
    if (tensor_id < 0 || uint64_t(tensor_id) >= ctx->infos.size()) {
        log_error("%s: tensor id %lld is outside [0, %zu)", fn, ll(tensor_id), ctx->infos.size());
        return nullptr;
    }
    return &ctx->infos[size_t(tensor_id)];
}

// The scalar of key_id when it is stored as exactly `type`; otherwise logs and gives T{}.
template <typename T>
T get_scalar(const GgufContext* ctx, int64_t key_id, GgufType type, const char* fn) {
    const GgufKv* kv = checked_kv(ctx, key_id, fn);
    if (!kv) return T{};
    // The match is exact and nothing is widened: a u32 value asked for as u64 is refused and gives
    // 0. It also guards the copy below, which takes sizeof(T) bytes from a value stored with that
    // element size.
    if (kv->is_array || kv->type != type) {
        log_error("%s: key '%s' holds %s%s, not %s", fn, gguf_printable(kv->key).c_str(),
                  kv->is_array ? "an array of " : "a ", gguf_type_name(kv->type), gguf_type_name(type));
        return T{};
    }
    T value{};
    // The value lies in a byte vector, so it is copied out, not read through a cast pointer.
    std::memcpy(&value, kv->data.data(), sizeof value);
    return value;
}

}  // namespace

void gguf_free(GgufContext* ctx) { delete ctx; }

const char* gguf_type_name(GgufType type) {
    // Indexed by the enum's number, so the order must follow GgufType and a new type needs its
    // name at the same position.
    static constexpr const char* kNames[] = {"u8",  "i8",  "u16", "i16", "u32", "i32", "f32",
                                             "bool", "str", "arr", "u64", "i64", "f64"};
    const int id = int(type);
    return id >= 0 && id < int(GgufType::COUNT) ? kNames[id] : "NONE";
}

int gguf_get_version(const GgufContext* ctx) { return ctx ? int(ctx->version) : 0; }
size_t gguf_get_alignment(const GgufContext* ctx) { return ctx ? ctx->alignment : 0; }

bool gguf_data_usable_in_place(const GgufContext* ctx) {
    constexpr size_t kRowAlignment = 32;
    // Alignments of 32 and 64 pass, 16 does not, and a null context gives false.
    return ctx && ctx->alignment % kRowAlignment == 0;
}

size_t gguf_get_data_offset(const GgufContext* ctx) { return ctx ? ctx->data_offset : 0; }
int64_t gguf_get_n_kv(const GgufContext* ctx) { return ctx ? int64_t(ctx->kv.size()) : 0; }

// A linear scan that gives the first exact match. A miss is not logged, so optional keys can be
// probed quietly; look an id up once when it is used often.
int64_t gguf_find_key(const GgufContext* ctx, const char* key) {
    if (!ctx || !key) return -1;
    for (size_t i = 0; i < ctx->kv.size(); ++i) {
        if (ctx->kv[i].key == key) return int64_t(i);
    }
    return -1;
}

const char* gguf_get_key(const GgufContext* ctx, int64_t key_id) {
    const GgufKv* kv = checked_kv(ctx, key_id, "gguf_get_key");
    return kv ? kv->key.c_str() : "";
}

// For an array this says ARRAY, and gguf_get_arr_type gives the element type. COUNT marks a bad
// id.
GgufType gguf_get_kv_type(const GgufContext* ctx, int64_t key_id) {
    const GgufKv* kv = checked_kv(ctx, key_id, "gguf_get_kv_type");
    if (!kv) return GgufType::COUNT;
    return kv->is_array ? GgufType::ARRAY : kv->type;
}

GgufType gguf_get_arr_type(const GgufContext* ctx, int64_t key_id) {
    const GgufKv* kv = checked_array(ctx, key_id, "gguf_get_arr_type");
    return kv ? kv->type : GgufType::COUNT;
}

size_t gguf_get_arr_n(const GgufContext* ctx, int64_t key_id) {
    const GgufKv* kv = checked_array(ctx, key_id, "gguf_get_arr_n");
    // The count comes from the stored bytes: 12 bytes of u32 are 12 / 4 = 3 elements, while
    // strings are counted directly.
    return kv ? kv->count() : 0;
}

const void* gguf_get_arr_data(const GgufContext* ctx, int64_t key_id) {
    const GgufKv* kv = checked_array(ctx, key_id, "gguf_get_arr_data");
    if (!kv) return nullptr;
    // Strings are kept as separate objects in strs, not packed in data, so there is no flat block
    // to hand out.
    if (kv->type == GgufType::STRING) {
        log_error("gguf_get_arr_data: key '%s' is an array of strings; use gguf_get_arr_str",
                  gguf_printable(kv->key).c_str());
        return nullptr;
    }
    // An empty array may give null here too, so null alone does not prove an error; gguf_get_arr_n
    // tells how many elements may be read.
    return kv->data.data();
}

const char* gguf_get_arr_str(const GgufContext* ctx, int64_t key_id, size_t i) {
    const GgufKv* kv = checked_array(ctx, key_id, "gguf_get_arr_str");
    if (!kv) return "";
    if (kv->type != GgufType::STRING) {
        log_error("gguf_get_arr_str: key '%s' is an array of %s, not of strings", gguf_printable(kv->key).c_str(),
                  gguf_type_name(kv->type));
        return "";
    }
    if (i >= kv->strs.size()) {
        log_error("gguf_get_arr_str: index %zu is outside [0, %zu) for key '%s'", i, kv->strs.size(),
                  gguf_printable(kv->key).c_str());
        return "";
    }
    return kv->strs[i].c_str();
}

// The fixed-size getters differ only in the type they read.
#define TENSOR_GGUF_GET_VAL(T, suffix, gguf_type)                                        \
    T gguf_get_val_##suffix(const GgufContext* ctx, int64_t key_id) {                    \
        return get_scalar<T>(ctx, key_id, GgufType::gguf_type, "gguf_get_val_" #suffix); \
    }

// Each line defines one public getter whose C++ type must have the size of the GGUF type beside
// it, since get_scalar copies sizeof(T) bytes.
TENSOR_GGUF_GET_VAL(uint8_t, u8, UINT8)
TENSOR_GGUF_GET_VAL(int8_t, i8, INT8)
TENSOR_GGUF_GET_VAL(uint16_t, u16, UINT16)
TENSOR_GGUF_GET_VAL(int16_t, i16, INT16)
TENSOR_GGUF_GET_VAL(uint32_t, u32, UINT32)
TENSOR_GGUF_GET_VAL(int32_t, i32, INT32)
TENSOR_GGUF_GET_VAL(float, f32, FLOAT32)
TENSOR_GGUF_GET_VAL(uint64_t, u64, UINT64)
TENSOR_GGUF_GET_VAL(int64_t, i64, INT64)
TENSOR_GGUF_GET_VAL(double, f64, FLOAT64)

#undef TENSOR_GGUF_GET_VAL

bool gguf_get_val_bool(const GgufContext* ctx, int64_t key_id) {
    // Read as a byte and compared with zero, so a stored 2 counts as true; copying such a byte
    // straight into a bool would be undefined.
    return get_scalar<uint8_t>(ctx, key_id, GgufType::BOOL, "gguf_get_val_bool") != 0;
}

const char* gguf_get_val_str(const GgufContext* ctx, int64_t key_id) {
    const GgufKv* kv = checked_kv(ctx, key_id, "gguf_get_val_str");
    if (!kv) return "";
    if (kv->is_array || kv->type != GgufType::STRING) {
        log_error("gguf_get_val_str: key '%s' holds %s%s, not str", gguf_printable(kv->key).c_str(),
                  kv->is_array ? "an array of " : "a ", gguf_type_name(kv->type));
        return "";
    }
    // A scalar string is held as a list of one, so element 0 is the value.
    return kv->strs[0].c_str();
}

int64_t gguf_get_n_tensors(const GgufContext* ctx) { return ctx ? int64_t(ctx->infos.size()) : 0; }

int64_t gguf_find_tensor(const GgufContext* ctx, const char* name) {
    if (!ctx || !name) return -1;
    for (size_t i = 0; i < ctx->infos.size(); ++i) {
        if (ctx->infos[i].name == name) return int64_t(i);
    }
    return -1;
}

const char* gguf_get_tensor_name(const GgufContext* ctx, int64_t tensor_id) {
    const GgufTensorInfo* info = checked_info(ctx, tensor_id, "gguf_get_tensor_name");
    return info ? info->name.c_str() : "";
}

// The offset counts from the start of the data section: with a data offset of 1024 and an offset
// of 64, the bytes start at 1088 in the file. A first tensor can truly have offset 0, so a 0 does
// not by itself mean failure.
size_t gguf_get_tensor_offset(const GgufContext* ctx, int64_t tensor_id) {
    const GgufTensorInfo* info = checked_info(ctx, tensor_id, "gguf_get_tensor_offset");
    return info ? size_t(info->offset) : 0;
}

Type gguf_get_tensor_type(const GgufContext* ctx, int64_t tensor_id) {
    const GgufTensorInfo* info = checked_info(ctx, tensor_id, "gguf_get_tensor_type");
    return info ? info->type : Type::COUNT;
}

size_t gguf_get_tensor_size(const GgufContext* ctx, int64_t tensor_id) {
    const GgufTensorInfo* info = checked_info(ctx, tensor_id, "gguf_get_tensor_size");
    return info ? size_t(info->size) : 0;
}

}  // namespace tensor
