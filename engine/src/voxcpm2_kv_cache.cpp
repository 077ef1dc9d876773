/*
 * Keeps one key and one value tensor per layer, laid out [head dim, heads, position], and hands
 * out views into them. New positions go in through a write view and come back through a permuted
 * read view of the same memory. A view needs an earlier successful init and a layer and positions
 * within its sizes.
 */
#include "voxcpm2_transformer.h"

bool VoxCPM2KVCache::init(int32_t layers, int32_t kv_heads, int32_t length, int32_t dim, tensor::Backend* backend) {
    free();
    if (!backend || layers <= 0 || kv_heads <= 0 || length <= 0 || dim <= 0) return false;
    // Room for two tensor headers per layer plus slack; the values live in the backend buffer
    // allocated below.
    ctx = tensor::init({size_t(2 * layers) * tensor::tensor_overhead() + 1024, nullptr, true});
    if (!ctx) return false;
    for (int32_t il = 0; il < layers; ++il) {
        k_cache.push_back(tensor::new_tensor_3d(ctx, tensor::Type::F32, dim, kv_heads, length));
        v_cache.push_back(tensor::new_tensor_3d(ctx, tensor::Type::F32, dim, kv_heads, length));
    }
    buffer = tensor::backend_alloc_ctx_tensors(ctx, backend);
    if (!buffer) {
        free();
        return false;
    }
    tensor::backend_buffer_clear(buffer, 0);
    // Set only once the buffer exists, so a failed init leaves the sizes at 0.
    n_layer = layers;
    n_kv_heads = kv_heads;
    max_length = length;
    head_dim = dim;
    return true;
}

void VoxCPM2KVCache::free() {
    tensor::backend_buffer_free(buffer);
    buffer = nullptr;
    tensor::free(ctx);
    ctx = nullptr;
    k_cache.clear();
    v_cache.clear();
    n_layer = n_kv_heads = max_length = head_dim = 0;
}

void VoxCPM2KVCache::clear() {
    if (buffer) tensor::backend_buffer_clear(buffer, 0);
}

namespace {

tensor::Tensor* read_view(tensor::Context* ctx, tensor::Tensor* cache, int seq_len) {
    // The first seq_len positions, swapped from [dim, heads, seq_len] to [dim, seq_len, heads].
    tensor::Tensor* v = tensor::view_3d(ctx, cache, cache->ne[0], cache->ne[1], seq_len, cache->nb[1], cache->nb[2], 0);
    return tensor::permute(ctx, v, 0, 2, 1, 3);
}

tensor::Tensor* write_view(tensor::Context* ctx, tensor::Tensor* cache, int start, int n_tokens) {
    // Position is the outermost dimension, so start 5 with 2 tokens covers positions 5 and 6 as
    // one block.
    return tensor::view_3d(ctx, cache, cache->ne[0], cache->ne[1], n_tokens, cache->nb[1], cache->nb[2],
                           size_t(start) * cache->nb[2]);
}

}  // namespace

tensor::Tensor* VoxCPM2KVCache::get_k(tensor::Context* c, int layer, int seq_len) const {
    return read_view(c, k_cache[size_t(layer)], seq_len);
}

tensor::Tensor* VoxCPM2KVCache::get_v(tensor::Context* c, int layer, int seq_len) const {
    return read_view(c, v_cache[size_t(layer)], seq_len);
}

tensor::Tensor* VoxCPM2KVCache::get_k_write(tensor::Context* c, int layer, int start, int n_tokens) const {
    return write_view(c, k_cache[size_t(layer)], start, n_tokens);
}

tensor::Tensor* VoxCPM2KVCache::get_v_write(tensor::Context* c, int layer, int start, int n_tokens) const {
    return write_view(c, v_cache[size_t(layer)], start, n_tokens);
}
