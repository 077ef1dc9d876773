/*
 * Runs the transformer stack in three ways: over a whole sequence without a cache, as a prefill
 * that fills a block of cache positions, and as a single step that adds one position. The public
 * methods check sizes and positions, then call run, which builds a graph for that one call,
 * allocates it, uploads the input and mask, computes, and copies the output to host memory.
 * Weights and cache are shared between calls, so init_from_gguf must succeed first, and a step at
 * position p counts on positions 0 to p-1 being filled already. A failed pass returns an empty
 * vector.
 */
#include "voxcpm2_residual_lm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lm/common_log.h"
#include "voxcpm2_graph_utils.h"
#include "voxcpm2_setting_ranges.h"

namespace {

// Room for tensor and graph descriptions only: the context is created without data storage, and
// StepAllocator provides the memory behind the tensors.
constexpr size_t kGraphContextBytes = size_t(128) << 20;
constexpr size_t kGraphNodes = 65536;
constexpr int64_t kMaskRowMultiple = 256;
constexpr int32_t kCacheLength = 32768;
constexpr int32_t kHeads = 16;
constexpr int32_t kKvHeads = 2;

constexpr VoxCPM2SettingRange kSettings[] = {
    {"voxcpm.residual_lm.n_layer", 0, 512},  // 0: as many layers as the file holds
    {"voxcpm.residual_lm.n_embd", 1, 65536},
};

// Row r of a causal mask for n tokens after `start` cached ones sees columns 0 .. start + r; the
// padding rows from n on see nothing. Uploaded a row at a time so that a long input never needs a
// second full-size copy in host memory.
bool upload_causal_mask(tensor::Tensor* mask, int64_t start, int64_t n) {
    // Mask values are added to attention scores, so 0 keeps a column and minus infinity removes
    // it. With start 2 and n 3, row 0 opens columns 0 to 2, row 1 columns 0 to 3 and row 2 columns
    // 0 to 4.
    std::vector<float> row(size_t(start + n), -INFINITY);
    std::fill_n(row.begin(), start, 0.0f);
    const size_t row_bytes = row.size() * sizeof(float);
    for (int64_t r = 0; r < mask->ne[1]; ++r) {
        // The same buffer is carried from row to row and gains one open column each time, so the
        // rows have to be visited in ascending order.
        if (r < n) row[size_t(start + r)] = 0.0f;
        // One reset at the first padding row is enough, since the later padding rows send the same
        // buffer again.
        if (r == n) std::fill(row.begin(), row.end(), -INFINITY);
        if (!tensor::backend_tensor_set(mask, row.data(), size_t(r) * row_bytes, row_bytes)) return false;
    }
    return true;
}

// [start + n, n rounded up to a multiple of 256], filled by upload_causal_mask.
tensor::Tensor* new_mask(tensor::Context* ctx, int64_t start, int64_t n) {
    // Rounds up in integer arithmetic: 1 and 256 both give 256 rows, 300 gives 555 / 256 = 2
    // blocks, hence 512.
    const int64_t rows = (n + kMaskRowMultiple - 1) / kMaskRowMultiple * kMaskRowMultiple;
    tensor::Tensor* mask = tensor::new_tensor_2d(ctx, tensor::Type::F32, start + n, rows);
    tensor::set_input(mask);
    return mask;
}

// The sign checks come first because a negative count cast to size_t would become huge; the
// product is then formed in size_t, beyond the reach of int overflow.
bool valid_tokens(const std::vector<float>& input, int n_tokens, int32_t hidden) {
    return n_tokens > 0 && hidden > 0 && input.size() == size_t(n_tokens) * size_t(hidden);
}

}  // namespace

bool VoxCPM2ResidualLM::init_from_gguf(const std::string& path, tensor::Backend* acoustic_backend) {
    // Starting from an empty object lets a second load begin with default settings. It also nulls
    // backend, so the new backend can only be stored afterwards.
    free();
    if (!acoustic_backend) {
        lm::log_err("VoxCPM2ResidualLM: backend is null\n");
        return false;
    }
    backend = acoustic_backend;
    store = std::make_unique<VoxCPM2GGUFWeightStore>();
    // The range check reads the metadata that load has just parsed, so it must stay second in this
    // condition, and it runs before the settings are copied into config.
    if (!store->load(path, backend, {"residual_lm."}) ||
        !voxcpm2_settings_in_range(store->gguf, kSettings, "VoxCPM2ResidualLM")) {
        free();
        return false;
    }
    store->get_u32("voxcpm.residual_lm.n_layer", config.n_layer);
    store->get_u32("voxcpm.residual_lm.n_embd", config.hidden_size);
    config.n_heads = kHeads;
    config.n_kv_heads = kKvHeads;
    // The head counts are constants here rather than file settings, so the head width follows from
    // the hidden size alone: 1024 / 16 = 64.
    config.head_dim = config.hidden_size / kHeads;
    config.max_seq_len = kCacheLength;
    config.use_flash_attn = false;
    store->get_bool("voxcpm.residual_lm.no_rope", config.no_rope);
    if (!voxcpm2_bind_transformer_weights(store->tensors_map(), "residual_lm", config, weights)) {
        free();
        return false;
    }
    // The whole cache is reserved at load time, however short the later inputs are. With a head
    // width of 64, the keys of one layer take 2 * 32768 * 64 = 4194304 values.
    if (!kv_cache.init(config.n_layer, config.n_kv_heads, config.max_seq_len, config.head_dim, backend)) {
        lm::log_err("VoxCPM2ResidualLM: failed to initialize KV cache\n");
        free();
        return false;
    }
    lm::log_inf("VoxCPM2ResidualLM: loaded layers=%d hidden=%d heads=%d kv_heads=%d kv_cache=%d\n", config.n_layer,
                config.hidden_size, config.n_heads, config.n_kv_heads, config.max_seq_len);
    return true;
}

std::vector<float> VoxCPM2ResidualLM::forward(const std::vector<float>& input, int n_tokens) {
    if (!backend || !valid_tokens(input, n_tokens, config.hidden_size)) {
        lm::log_err("VoxCPM2ResidualLM::forward: invalid input\n");
        return {};
    }
    return run(Pass::full, input, n_tokens, 0);
}

// Costs as much as forward, since every token's output is computed and fetched before the last one
// is picked out.
std::vector<float> VoxCPM2ResidualLM::forward_last(const std::vector<float>& input, int n_tokens) {
    std::vector<float> last;
    copy_token(forward(input, n_tokens), config.hidden_size, n_tokens - 1, last);
    return last;
}

std::vector<float> VoxCPM2ResidualLM::prefill_kv(const std::vector<float>& input, int n_tokens, int start) {
    if (!backend || start < 0 || !valid_tokens(input, n_tokens, config.hidden_size)) {
        lm::log_err("VoxCPM2ResidualLM::prefill_kv: invalid input\n");
        return {};
    }
    // With 32768 positions and start 32000, up to 768 tokens still fit.
    if (n_tokens > kv_cache.max_length - start) {
        lm::log_err("VoxCPM2ResidualLM::prefill_kv: %d tokens exceed the key/value cache of %d positions\n",
                    start + n_tokens, kv_cache.max_length);
        return {};
    }
    // Rejected input has returned by now, so it leaves the cache as it was. A start above 0 keeps
    // the cached positions that the new tokens attend to.
    if (start == 0) kv_cache.clear();
    std::vector<float> out = run(Pass::prefill, input, n_tokens, start);
    std::vector<float> last;
    copy_token(out, config.hidden_size, n_tokens - 1, last);
    return last;
}

// The position is not tracked here: the caller advances it by one per token, and the last one
// accepted is max_length - 1.
std::vector<float> VoxCPM2ResidualLM::forward_step(const std::vector<float>& input, int position) {
    if (!backend || !valid_tokens(input, 1, config.hidden_size)) {
        lm::log_err("VoxCPM2ResidualLM::forward_step: invalid input\n");
        return {};
    }
    if (position < 0 || position >= kv_cache.max_length) {
        lm::log_err("VoxCPM2ResidualLM::forward_step: position %d outside the key/value cache of %d positions\n",
                    position, kv_cache.max_length);
        return {};
    }
    return run(Pass::step, input, 1, position);
}

void VoxCPM2ResidualLM::clear_kv() { kv_cache.clear(); }

// Doubles as the cleanup after a failed load, so it has to cope with partly filled members. The
// backend is borrowed: its pointer is dropped, not freed.
void VoxCPM2ResidualLM::free() {
    step_memory_.release();
    kv_cache.free();
    store.reset();
    weights.reset();
    config = VoxCPM2TransformerConfig{};
    backend = nullptr;
}

tensor::Tensor* VoxCPM2ResidualLM::build(Pass pass, tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* mask,
                                         int n_tokens, int position, std::vector<tensor::Tensor*>& writes) const {
    switch (pass) {
    case Pass::full:
        return voxcpm2_transformer_forward(ctx, config, weights, x, nullptr, mask);
    case Pass::prefill:
        return voxcpm2_transformer_forward_prefill(ctx, config, weights, x, position, n_tokens, kv_cache, mask,
                                                   &writes);
    case Pass::step:
        return voxcpm2_transformer_forward_step(ctx, config, weights, x, position, kv_cache, &writes);
    }
    return nullptr;
}

std::vector<float> VoxCPM2ResidualLM::run(Pass pass, const std::vector<float>& input, int n_tokens, int position) {
    const bool report = pass == Pass::full;
    TensorContextGuard ctx(tensor::init({kGraphContextBytes, nullptr, true}));
    if (!ctx.get()) {
        if (report) lm::log_err("VoxCPM2ResidualLM::forward: failed to create context\n");
        return {};
    }
    tensor::Tensor* x = pass == Pass::step
                            ? tensor::new_tensor_1d(ctx.get(), tensor::Type::F32, config.hidden_size)
                            : tensor::new_tensor_2d(ctx.get(), tensor::Type::F32, config.hidden_size, n_tokens);
    tensor::set_input(x);
    tensor::Tensor* mask = nullptr;
    // A lone prefill token has no later token to hide and may see everything cached before it, so
    // it needs no mask.
    if (pass == Pass::full || (pass == Pass::prefill && n_tokens >= 2)) mask = new_mask(ctx.get(), position, n_tokens);
    std::vector<tensor::Tensor*> writes;
    tensor::Tensor* out = build(pass, ctx.get(), x, mask, n_tokens, position, writes);
    if (!out) {
        if (report) lm::log_err("VoxCPM2ResidualLM::forward: failed to build graph\n");
        return {};
    }
    tensor::Graph* graph = tensor::new_graph_custom(ctx.get(), kGraphNodes, false);
    // Marking the output stops the allocator from reusing its memory before it is read back below.
    tensor::set_output(out);
    tensor::build_forward_expand(graph, out);
    // The output need not depend on the cache writes, so they are added to the graph explicitly;
    // otherwise they might never run and later steps would read stale keys and values.
    for (tensor::Tensor* write : writes) tensor::build_forward_expand(graph, write);

    // Steps reuse their memory; the full and prefill passes hand theirs back, which can be large. Every
    // pass reuses a layer's memory for the next, so a long pass holds the scores of one layer only.
    StepAllocator pass_memory;
    StepAllocator& memory = pass == Pass::step ? step_memory_ : pass_memory;
    if (!memory.alloc(backend, graph)) {
        if (report) lm::log_err("VoxCPM2ResidualLM::forward: failed to allocate graph tensors\n");
        return {};
    }
    // Uploads have to follow the allocation, because the input and mask have no memory until then.
    if (!tensor::backend_tensor_set(x, input.data(), 0, input.size() * sizeof(float))) return {};
    if (mask && !upload_causal_mask(mask, position, n_tokens)) return {};
    const tensor::Status status = tensor::backend_graph_compute(backend, graph);
    if (status != tensor::Status::SUCCESS) {
        if (report) lm::log_err("VoxCPM2ResidualLM::forward: graph compute failed with status %d\n", int(status));
        return {};
    }
    return tensor_to_vector(out);
}
