/*
 * Copies computed values and single tokens into plain vectors, and keeps one lazily created graph
 * allocator for use from step to step.
 */
#include "voxcpm2_graph_utils.h"

#include <cstdint>

std::vector<float> tensor_to_vector(const tensor::Tensor* t) {
    if (!t || t->type != tensor::Type::F32) return {};
    std::vector<float> values(size_t(tensor::nelements(t)));
    if (!tensor::backend_tensor_get(t, values.data(), 0, values.size() * sizeof(float))) return {};
    return values;
}

bool copy_token(const std::vector<float>& src, int width, int index, std::vector<float>& dst) {
    // Widened to 64 bits before multiplying, so a large index cannot wrap and slip past the bounds
    // test.
    const int64_t begin = int64_t(index) * width;
    if (width < 0 || index < 0 || begin + width > int64_t(src.size())) {
        dst.clear();
        return false;
    }
    dst.assign(src.begin() + begin, src.begin() + begin + width);
    return true;
}

bool StepAllocator::alloc(tensor::Backend* backend, tensor::Graph* graph) {
    tensor::Gallocr* galloc = get(backend);
    return galloc && tensor::gallocr_alloc_graph(galloc, graph);
}

tensor::Gallocr* StepAllocator::get(tensor::Backend* backend) {
    // The first caller's backend fixes the buffer type until release().
    if (!galloc_) galloc_ = tensor::gallocr_new(tensor::backend_get_default_buffer_type(backend));
    return galloc_;
}

void StepAllocator::release() {
    tensor::gallocr_free(galloc_);
    galloc_ = nullptr;
}
