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
struct Device;
struct Registry;

enum class DeviceType : int32_t { CPU, GPU, ACCEL };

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
bool backend_buft_is_host(const BufferType* buft);
// The CPU can read and write the memory through tensor data addresses: the type's own answer when
// it gives one, else is_host, else false. Null gives false and an error line.
bool backend_buft_is_host_addressable(const BufferType* buft);
bool backend_buffer_is_host_addressable(const Buffer* buffer);
BufferType* backend_buffer_get_type(const Buffer* buffer);
// The device a buffer type allocates on; the CPU device for the host type.
Device* backend_buft_get_device(const BufferType* buft);
size_t backend_buffer_get_size(const Buffer* buffer);
void* backend_buffer_get_base(const Buffer* buffer);

// Places every dataless non-view tensor of ctx in one new buffer, in creation order and without
// reuse, then sets views and writes constants. Null when nothing needs placing, the context is
// poisoned, or allocation fails.
Buffer* backend_alloc_ctx_tensors(Context* ctx, Backend* backend);
Buffer* backend_alloc_ctx_tensors_from_buft(Context* ctx, BufferType* buft);

// --- devices and registries ---------------------------------------------------------------------

// Every registered device, the CPU's first.
size_t backend_dev_count();
Device* backend_dev_get(size_t index);
const char* backend_dev_name(const Device* dev);
DeviceType backend_dev_type(const Device* dev);
BufferType* backend_dev_buffer_type(const Device* dev);
Registry* backend_dev_backend_reg(const Device* dev);
const char* backend_reg_name(const Registry* reg);
size_t backend_reg_dev_count(const Registry* reg);
Device* backend_reg_dev_get(const Registry* reg, size_t index);
// An optional procedure of the registry by name, null when it offers none of that name.
void* backend_reg_get_proc_address(Registry* reg, const char* name);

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
