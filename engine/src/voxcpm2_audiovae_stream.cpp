// The audio VAE's streaming decode: one small backend buffer of state slots, one per causal padding
// of the decoder, carried from chunk to chunk.
#include "lm/common_log.h"
#include "voxcpm2_audiovae.h"

using tensor::Tensor;

namespace {

constexpr size_t kStateTensors = 128;

}  // namespace

bool AudioVAEModel::stream_begin() {
    stream_end();
    if (!backend) {
        lm::log_err("AudioVAEModel: streaming decode requires a backend\n");
        return false;
    }
    stream.ctx = tensor::init({kStateTensors * tensor::tensor_overhead(), nullptr, true});
    if (!stream.ctx) {
        lm::log_err("AudioVAEModel: failed to create streaming state context\n");
        return false;
    }
    stream.begun = true;
    return true;
}

Tensor* AudioVAEModel::decode_chunk(tensor::Context* ctx, Tensor* latents, int sample_rate) {
    if (!stream.begun) {
        lm::log_err("AudioVAEModel: decode_chunk called without stream_begin\n");
        return nullptr;
    }
    stream.next_slot = 0;
    stream.updates.clear();
    stream.active = true;
    Tensor* y = decode(ctx, latents, sample_rate);
    stream.active = false;
    return y;
}

// Slot k serves the k-th padding of every chunk, since every chunk builds the same paddings in the
// same order. The update reads the concatenation, so the graph reads the slot before overwriting it.
Tensor* AudioVAEModel::stream_slot(tensor::Context* ctx, Tensor* x, int pad) const {
    const size_t k = stream.next_slot++;
    if (stream.slots.size() <= k) stream.slots.resize(k + 1, nullptr);
    Tensor*& slot = stream.slots[k];
    if (!slot) {
        if (stream.buffer) {
            lm::log_err("AudioVAEModel: streaming chunk needs a slot the first chunk did not create\n");
            return nullptr;
        }
        slot = tensor::new_tensor_3d(stream.ctx, x->type, pad, x->ne[1], x->ne[2]);
    } else if (slot->ne[0] != pad || slot->ne[1] != x->ne[1] || slot->ne[2] != x->ne[2] || slot->type != x->type) {
        lm::log_err("AudioVAEModel: streaming slot %zu does not match its padding\n", k);
        return nullptr;
    }
    Tensor* joined = tensor::concat(ctx, slot, x, 0);
    Tensor* tail = tensor::view_3d(ctx, joined, pad, joined->ne[1], joined->ne[2], joined->nb[1], joined->nb[2],
                                   size_t(joined->ne[0] - pad) * joined->nb[0]);
    stream.updates.push_back(tensor::cpy(ctx, tail, slot));
    return joined;
}

void AudioVAEModel::stream_expand_updates(tensor::Graph* graph) const {
    for (Tensor* update : stream.updates) tensor::build_forward_expand(graph, update);
}

bool AudioVAEModel::stream_alloc() {
    if (stream.buffer) return true;
    stream.buffer = stream.ctx ? tensor::backend_alloc_ctx_tensors(stream.ctx, backend) : nullptr;
    if (!stream.buffer) {
        lm::log_err("AudioVAEModel: failed to allocate streaming state buffer\n");
        return false;
    }
    tensor::backend_buffer_clear(stream.buffer, 0);
    lm::log_inf("AudioVAEModel: streaming state %zu slots, %.1f KiB\n", stream.slots.size(),
                double(tensor::backend_buffer_get_size(stream.buffer)) / 1024.0);
    return true;
}

void AudioVAEModel::stream_end() {
    tensor::backend_buffer_free(stream.buffer);
    tensor::free(stream.ctx);
    stream = {};
}
