/*
 * Provides the memory behind tensors, either as anonymous pages it maps itself or as a read-only
 * wrapper around memory the caller holds. To place a whole context, it adds up the aligned sizes,
 * maps one buffer, gives each unplaced root tensor its offset, writes the constants and last
 * points the views at their roots. The mapped field records whether a buffer has pages to return
 * when it is freed. Tensors keep bare pointers into a buffer, so it must outlive their use.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "context.h"
#include "large_page_region.h"
#include "tensor/backend.h"
#include "tensor/backend_device.h"
#include "tensor/log.h"

namespace tensor {

struct Buffer {
    BufferType* buft = nullptr;
    uint8_t* base = nullptr;
    size_t size = 0;
    size_t mapped = 0;  // bytes of the anonymous mapping behind base; 0 for memory held elsewhere
    bool read_only = false;
    BufferUsage usage = BufferUsage::ANY;
};

namespace {

constexpr size_t kAlignment = 64;

size_t page_size() {
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

// Rounds up to a multiple of a, which need not be a power of two: 100 with 64 gives 163 / 64 * 64
// = 128, and 128 stays 128.
size_t align_up(size_t n, size_t a) { return (n + a - 1) / a * a; }

// Points buffer at new memory of size bytes; it keeps its old memory when none can be had.
// Anonymous mappings come zeroed and let a clear hand pages back to the system.
bool map_memory(Buffer* buffer, size_t size) {
    // A mapping cannot have length zero, so an empty buffer still takes one page. With 4096-byte
    // pages, 5000 bytes map 8192.
    const size_t mapped = align_up(size > 0 ? size : 1, page_size());
    void* base = map_on_large_page_boundary(mapped, PROT_READ | PROT_WRITE);
    if (!base) {
        log_error("tensor: backend_buft_alloc_buffer: cannot allocate %zu bytes", size);
        return false;
    }
    buffer->base = static_cast<uint8_t*>(base);
    buffer->size = size;
    buffer->mapped = mapped;
    return true;
}

bool cpu_is_host(const BufferType*) { return true; }

}  // namespace

BufferType* backend_cpu_buffer_type() {
    static BufferType type{"CPU", kAlignment, cpu_is_host};
    return &type;
}

const char* backend_buft_name(const BufferType* buft) { return buft->name; }

size_t backend_buft_get_alignment(const BufferType* buft) { return buft->alignment; }

Buffer* backend_buft_alloc_buffer(BufferType* buft, size_t size) {
    auto* buffer = new (std::nothrow) Buffer();
    if (!buffer) return nullptr;
    if (!map_memory(buffer, size)) {
        delete buffer;
        return nullptr;
    }
    buffer->buft = buft;
    return buffer;
}

Buffer* backend_cpu_buffer_from_ptr(const void* data, size_t size) {
    auto* buffer = new (std::nothrow) Buffer();
    if (!buffer) return nullptr;
    buffer->buft = backend_cpu_buffer_type();
    buffer->base = static_cast<uint8_t*>(const_cast<void*>(data));
    buffer->size = size;
    // The flag makes up for the const cast above: set and clear refuse such a buffer. As mapped
    // stays 0, freeing the buffer leaves the memory to its holder.
    buffer->read_only = true;
    return buffer;
}

bool backend_tensor_alloc(Buffer* buffer, Tensor* t, const void* addr) {
    const auto* at = static_cast<const uint8_t*>(addr);
    // A view is refused because its address comes from its root, and a placed tensor because it
    // would move. The order of the range tests keeps both subtractions from going below zero: in
    // 256 bytes, offset 192 leaves 64, so a tensor of 65 bytes is refused.
    if (!buffer || !t || t->data || t->view_src || at < buffer->base ||
        size_t(at - buffer->base) > buffer->size || nbytes(t) > buffer->size - size_t(at - buffer->base)) {
        log_error("tensor: backend_tensor_alloc: '%s' cannot be placed there", t ? t->name.c_str() : "");
        return false;
    }
    t->data = const_cast<uint8_t*>(at);
    t->buffer = buffer;
    return true;
}

bool backend_buffer_is_read_only(const Buffer* buffer) { return buffer && buffer->read_only; }

namespace {

// Weights are streamed whole on every step, and compute buffers are written through on first use:
// large pages spare the page walks that 4 KiB pages cost once other work has pushed the page tables
// out of the caches, and fault a buffer in by the 2 MiB instead of by the page.
void advise_pages(Buffer* buffer) {
    if (buffer->mapped > 0 && (buffer->usage == BufferUsage::WEIGHTS || buffer->usage == BufferUsage::COMPUTE)) {
        // The advice is only a hint, so its result is ignored: without large pages the buffer
        // works the same.
        madvise(buffer->base, buffer->mapped, MADV_HUGEPAGE);
    }
}

}  // namespace

bool backend_buffer_regrow(Buffer* buffer, size_t size) {
    uint8_t* const old_base = buffer->base;
    const size_t old_mapped = buffer->mapped;
    // The new mapping is made before the old one goes, so a failure leaves the buffer usable, at
    // the price of holding both for a moment. Contents are not carried over, and tensors placed in
    // the old memory need new addresses.
    if (!map_memory(buffer, size)) return false;
    munmap(old_base, old_mapped);
    // Advice belongs to an address range, so the new mapping needs it again.
    advise_pages(buffer);
    return true;
}

void backend_buffer_free(Buffer* buffer) {
    if (!buffer) return;
    if (buffer->mapped > 0) munmap(buffer->base, buffer->mapped);
    delete buffer;
}

void backend_buffer_set_usage(Buffer* buffer, BufferUsage usage) {
    if (!buffer) return;
    buffer->usage = usage;
    advise_pages(buffer);
}

BufferUsage backend_buffer_get_usage(const Buffer* buffer) { return buffer ? buffer->usage : BufferUsage::ANY; }

void backend_buffer_clear(Buffer* buffer, uint8_t value) {
    if (!buffer || buffer->size == 0) return;
    if (buffer->read_only) {
        log_error("tensor: backend_buffer_clear: the buffer is read-only");
        return;
    }
    if (value != 0) {
        std::memset(buffer->base, value, buffer->size);
        return;
    }
    // Whole pages go back to the system and read as zero; only the partial tail is written.
    const size_t whole = buffer->size / page_size() * page_size();
    // Dropping pages avoids touching memory just to zero it. With 4096-byte pages, a buffer of
    // 10000 bytes drops 8192 and writes the last 1808. If the system refuses, the pages are zeroed
    // by hand.
    if (whole > 0 && madvise(buffer->base, whole, MADV_DONTNEED) != 0) {
        std::memset(buffer->base, 0, whole);
    }
    std::memset(buffer->base + whole, 0, buffer->size - whole);
}

bool backend_buft_is_host(const BufferType* buft) { return buft && buft->is_host && buft->is_host(buft); }

bool backend_buffer_is_host(const Buffer* buffer) { return buffer && backend_buft_is_host(buffer->buft); }

bool backend_buft_is_host_addressable(const BufferType* buft) {
    if (!buft) {
        log_error("tensor: backend_buft_is_host_addressable: no buffer type");
        return false;
    }
    // A type's own answer comes first; without one, being host memory decides.
    if (buft->is_host_addressable) return buft->is_host_addressable(buft);
    return backend_buft_is_host(buft);
}

bool backend_buffer_is_host_addressable(const Buffer* buffer) {
    if (!buffer || !buffer->buft) {
        log_error("tensor: backend_buffer_is_host_addressable: no buffer or buffer type");
        return false;
    }
    return backend_buft_is_host_addressable(buffer->buft);
}

BufferType* backend_buffer_get_type(const Buffer* buffer) { return buffer ? buffer->buft : nullptr; }

size_t backend_buffer_get_size(const Buffer* buffer) { return buffer ? buffer->size : 0; }

void* backend_buffer_get_base(const Buffer* buffer) { return buffer ? buffer->base : nullptr; }

Buffer* backend_alloc_ctx_tensors_from_buft(Context* ctx, BufferType* buft) {
    if (!ctx || !buft) return nullptr;
    if (!ctx->error.empty()) {
        log_error("tensor: backend_alloc_ctx_tensors: context is poisoned: %s", ctx->error.c_str());
        return nullptr;
    }
    size_t total = 0;
    for (Tensor& t : ctx->tensors) {
        // Views are left out because they take no memory of their own. With alignment 64, sizes
        // 100 and 50 give 100, then 128 + 50 = 178.
        if (!t.data && !t.view_src) total = align_up(total, buft->alignment) + nbytes(&t);
    }
    // Null therefore also means that nothing needed placing, not just that allocation failed.
    if (total == 0) return nullptr;
    Buffer* buffer = backend_buft_alloc_buffer(buft, total);
    if (!buffer) return nullptr;
    size_t offset = 0;
    for (Tensor& t : ctx->tensors) {
        if (t.data || t.view_src) continue;
        // This must repeat the arithmetic of the sizing loop, with the same tensors in the same
        // order, or the last ones would run past the buffer.
        offset = align_up(offset, buft->alignment);
        t.data = buffer->base + offset;
        t.buffer = buffer;
        offset += nbytes(&t);
        // A constant made without memory has waited for this moment to get its bytes.
        write_constant(&t);
    }
    // Views come after all roots are placed, so each finds its root's final address. A view whose
    // root lies in another context resolves if that root has memory.
    for (Tensor& t : ctx->tensors) resolve_view(&t);
    return buffer;
}

Buffer* backend_alloc_ctx_tensors(Context* ctx, Backend* backend) {
    return backend_alloc_ctx_tensors_from_buft(ctx, backend_get_default_buffer_type(backend));
}

}  // namespace tensor
