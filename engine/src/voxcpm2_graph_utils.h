// Moving computed values out of the tensor library, and the scope guards that release a one-shot
// graph's context and buffer on every path out of a call.
#pragma once

#include <vector>

#include "tensor/backend.h"
#include "tensor/tensor.h"

// All elements of a computed F32 tensor; empty for a null or non-F32 tensor or a failed download.
std::vector<float> tensor_to_vector(const tensor::Tensor* t);

// Resizes dst to width and copies token index (src[index * width ...]) into it. A token that does
// not lie wholly inside src leaves dst empty and returns false.
bool copy_token(const std::vector<float>& src, int width, int index, std::vector<float>& dst);

class TensorContextGuard {
public:
    explicit TensorContextGuard(tensor::Context* ctx) : ctx_(ctx) {}
    ~TensorContextGuard() { tensor::free(ctx_); }
    TensorContextGuard(const TensorContextGuard&) = delete;
    TensorContextGuard& operator=(const TensorContextGuard&) = delete;

    tensor::Context* get() const { return ctx_; }

private:
    tensor::Context* ctx_;
};

class BackendBufferGuard {
public:
    explicit BackendBufferGuard(tensor::Buffer* buffer) : buffer_(buffer) {}
    ~BackendBufferGuard() { tensor::backend_buffer_free(buffer_); }
    BackendBufferGuard(const BackendBufferGuard&) = delete;
    BackendBufferGuard& operator=(const BackendBufferGuard&) = delete;

    tensor::Buffer* get() const { return buffer_; }

private:
    tensor::Buffer* buffer_;
};

// Memory for the graphs that run on every step: one allocator kept as long as its owner, so that
// the steps reuse its pages instead of mapping and faulting in fresh ones each time.
class StepAllocator {
public:
    StepAllocator() = default;
    ~StepAllocator() { release(); }
    StepAllocator(const StepAllocator&) = delete;
    StepAllocator& operator=(const StepAllocator&) = delete;

    // Places the graph's tensors in the allocator's buffer, creating the allocator on first use.
    bool alloc(tensor::Backend* backend, tensor::Graph* graph);
    // The allocator itself, created on first use; null when it cannot be.
    tensor::Gallocr* get(tensor::Backend* backend);
    void release();

private:
    tensor::Gallocr* galloc_ = nullptr;
};
