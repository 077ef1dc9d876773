// GGUF files: a hardened reader and a writer.
//
// Every count, length, extent, type and offset read from a file is checked against the bytes that
// remain before anything is allocated or read; a malformed file gives one error line naming the
// path and the cause, and a null result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tensor/tensor.h"

namespace tensor {

enum class GgufType : int32_t {
    UINT8 = 0,
    INT8 = 1,
    UINT16 = 2,
    INT16 = 3,
    UINT32 = 4,
    INT32 = 5,
    FLOAT32 = 6,
    BOOL = 7,
    STRING = 8,
    ARRAY = 9,
    UINT64 = 10,
    INT64 = 11,
    FLOAT64 = 12,
    COUNT = 13,
};

struct GgufContext;

struct GgufInitParams {
    bool no_alloc = true;
    // When non-null, receives a context with one named descriptor per tensor in file order
    // (without data under no_alloc, otherwise with the data section read in).
    Context** ctx = nullptr;
};

GgufContext* gguf_init_from_file(const char* path, GgufInitParams params);
GgufContext* gguf_init_empty();
void gguf_free(GgufContext* ctx);

const char* gguf_type_name(GgufType type);

int gguf_get_version(const GgufContext* ctx);
size_t gguf_get_alignment(const GgufContext* ctx);
// Whether the file's alignment puts every tensor's data where the kernels can read weight rows in
// place: each of them reads a row from a 32-byte boundary on.
bool gguf_data_usable_in_place(const GgufContext* ctx);
size_t gguf_get_data_offset(const GgufContext* ctx);

int64_t gguf_get_n_kv(const GgufContext* ctx);
int64_t gguf_find_key(const GgufContext* ctx, const char* key);  // -1 if absent
const char* gguf_get_key(const GgufContext* ctx, int64_t key_id);
GgufType gguf_get_kv_type(const GgufContext* ctx, int64_t key_id);
GgufType gguf_get_arr_type(const GgufContext* ctx, int64_t key_id);
size_t gguf_get_arr_n(const GgufContext* ctx, int64_t key_id);
// Packed elements of a non-string array.
const void* gguf_get_arr_data(const GgufContext* ctx, int64_t key_id);
const char* gguf_get_arr_str(const GgufContext* ctx, int64_t key_id, size_t i);

// Scalars of exactly that stored type; misuse logs and returns 0, false or "".
uint8_t gguf_get_val_u8(const GgufContext* ctx, int64_t key_id);
int8_t gguf_get_val_i8(const GgufContext* ctx, int64_t key_id);
uint16_t gguf_get_val_u16(const GgufContext* ctx, int64_t key_id);
int16_t gguf_get_val_i16(const GgufContext* ctx, int64_t key_id);
uint32_t gguf_get_val_u32(const GgufContext* ctx, int64_t key_id);
int32_t gguf_get_val_i32(const GgufContext* ctx, int64_t key_id);
float gguf_get_val_f32(const GgufContext* ctx, int64_t key_id);
uint64_t gguf_get_val_u64(const GgufContext* ctx, int64_t key_id);
int64_t gguf_get_val_i64(const GgufContext* ctx, int64_t key_id);
double gguf_get_val_f64(const GgufContext* ctx, int64_t key_id);
bool gguf_get_val_bool(const GgufContext* ctx, int64_t key_id);
const char* gguf_get_val_str(const GgufContext* ctx, int64_t key_id);

int64_t gguf_get_n_tensors(const GgufContext* ctx);
int64_t gguf_find_tensor(const GgufContext* ctx, const char* name);  // -1 if absent
const char* gguf_get_tensor_name(const GgufContext* ctx, int64_t tensor_id);
size_t gguf_get_tensor_offset(const GgufContext* ctx, int64_t tensor_id);  // from the data section
Type gguf_get_tensor_type(const GgufContext* ctx, int64_t tensor_id);
size_t gguf_get_tensor_size(const GgufContext* ctx, int64_t tensor_id);

// --- writing (setting a key again replaces it and moves it to the end) --------------------------

void gguf_set_val_u8(GgufContext* ctx, const char* key, uint8_t val);
void gguf_set_val_i8(GgufContext* ctx, const char* key, int8_t val);
void gguf_set_val_u16(GgufContext* ctx, const char* key, uint16_t val);
void gguf_set_val_i16(GgufContext* ctx, const char* key, int16_t val);
void gguf_set_val_u32(GgufContext* ctx, const char* key, uint32_t val);
void gguf_set_val_i32(GgufContext* ctx, const char* key, int32_t val);
void gguf_set_val_f32(GgufContext* ctx, const char* key, float val);
void gguf_set_val_u64(GgufContext* ctx, const char* key, uint64_t val);
void gguf_set_val_i64(GgufContext* ctx, const char* key, int64_t val);
void gguf_set_val_f64(GgufContext* ctx, const char* key, double val);
void gguf_set_val_bool(GgufContext* ctx, const char* key, bool val);
void gguf_set_val_str(GgufContext* ctx, const char* key, const char* val);
void gguf_set_arr_data(GgufContext* ctx, const char* key, GgufType type, const void* data, size_t n);
void gguf_set_arr_str(GgufContext* ctx, const char* key, const char** data, size_t n);

// Adds t's name, type, shape and (host-readable) bytes; false for a bad or duplicate name.
bool gguf_add_tensor(GgufContext* ctx, const Tensor* t);
bool gguf_set_tensor_data(GgufContext* ctx, const char* name, const void* data);

bool gguf_write_to_file(const GgufContext* ctx, const char* path, bool only_meta);
std::vector<uint8_t> gguf_write_to_buffer(const GgufContext* ctx);

}  // namespace tensor
