// Backends (CPU only), buffers, the graph allocator, upload, download and compute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tensor/tensor.h"

namespace tensor {

enum class Status : int32_t {
    ALLOC_FAILED = -2,
    FAILED = -1,
    SUCCESS = 0,
    ABORTED = 1,
};

enum class BufferUsage : int32_t {
    ANY = 0,
    WEIGHTS = 1,
    COMPUTE = 2,
};

struct Backend;
struct BufferType;
struct Gallocr;

// --- backends ----------------------------------------------------------------------------------

void backend_load_all();
Backend* backend_init_by_name(const char* name, const char* params);
Backend* backend_init_best();
Backend* backend_cpu_init();
void backend_free(Backend* backend);
const char* backend_name(const Backend* backend);
bool backend_is_cpu(const Backend* backend);
void backend_cpu_set_n_threads(Backend* backend, int n_threads);
int backend_cpu_get_n_threads(const Backend* backend);
// Every CPU backend's default thread count: OMP_NUM_THREADS when it holds a positive number, else the
// CPUs of the process's affinity mask (at least 1).
int backend_cpu_default_n_threads();
BufferType* backend_get_default_buffer_type(Backend* backend);
Status backend_graph_compute(Backend* backend, Graph* graph);
void backend_synchronize(Backend* backend);

// --- buffers -----------------------------------------------------------------------------------

BufferType* backend_cpu_buffer_type();
const char* backend_buft_name(const BufferType* buft);
size_t backend_buft_get_alignment(const BufferType* buft);
// A zeroed buffer, or null.
Buffer* backend_buft_alloc_buffer(BufferType* buft, size_t size);
// A buffer over size bytes of read-only memory that the caller keeps alive and releases (a mapped
// file); clearing it and uploading into its tensors are refused.
Buffer* backend_cpu_buffer_from_ptr(const void* data, size_t size);
bool backend_buffer_is_read_only(const Buffer* buffer);
// Places t, which has no memory yet and is not a view, at addr inside buffer; false with an error
// line when t would not lie wholly inside.
bool backend_tensor_alloc(Buffer* buffer, Tensor* t, const void* addr);
void backend_buffer_free(Buffer* buffer);
void backend_buffer_set_usage(Buffer* buffer, BufferUsage usage);
BufferUsage backend_buffer_get_usage(const Buffer* buffer);
// Sets every byte to value; for 0 large page-aligned ranges may go back to the system.
void backend_buffer_clear(Buffer* buffer, uint8_t value);
bool backend_buffer_is_host(const Buffer* buffer);
size_t backend_buffer_get_size(const Buffer* buffer);
void* backend_buffer_get_base(const Buffer* buffer);

// Places every dataless non-view tensor of ctx in one new buffer, in creation order and without
// reuse, then sets views and writes constants. Null when nothing needs placing, the context is
// poisoned, or allocation fails.
Buffer* backend_alloc_ctx_tensors(Context* ctx, Backend* backend);
Buffer* backend_alloc_ctx_tensors_from_buft(Context* ctx, BufferType* buft);

// --- upload and download -----------------------------------------------------------------------

// Raw bytes [offset, offset + size) of t; false with an error line when t has no data or the
// range is out of bounds (and for a constant on upload).
bool backend_tensor_set(Tensor* t, const void* data, size_t offset, size_t size);
bool backend_tensor_get(const Tensor* t, void* data, size_t offset, size_t size);

// --- graph allocator ---------------------------------------------------------------------------

Gallocr* gallocr_new(BufferType* buft);
void gallocr_free(Gallocr* galloc);
bool gallocr_reserve(Gallocr* galloc, Graph* graph);
bool gallocr_alloc_graph(Gallocr* galloc, Graph* graph);
size_t gallocr_get_buffer_size(Gallocr* galloc, int buffer_id);

}  // namespace tensor
