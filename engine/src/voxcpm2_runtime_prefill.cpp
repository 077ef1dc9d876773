// Filling both language models with a prompt of text tokens and latent audio patches.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "lm/common_log.h"
#include "voxcpm2_graph_utils.h"
#include "voxcpm2_runtime.h"

using tensor::Tensor;

namespace {

// The contexts below are created with these byte sizes, 512 << 20 being 536,870,912 bytes. The
// graph object is created in the same context as its tensors, so a larger node budget also takes
// more of the context's bytes.
constexpr size_t kLocEncContextBytes = size_t(512) << 20;
constexpr size_t kSmallContextBytes = size_t(32) << 20;
// Node budgets, one per kind of graph. compute_one_shot creates the graph with the budget as its
// capacity and treats an overflow as a failure that it logs.
constexpr size_t kLocEncNodes = 262144;
constexpr size_t kProjectionNodes = 8192;
constexpr size_t kFsqNodes = 65536;

// Pairs a graph input with the floats to upload into it. The vector is borrowed, so it must
// outlive the compute_one_shot call; callers pass the address of their own parameter.
struct GraphInput {
    Tensor* tensor;
    const std::vector<float>* values;
};

// Callers with plain rows leave ne2 at 1. The tensor is marked as an input here and is filled only
// once compute_one_shot has placed the graph.
Tensor* new_input(tensor::Context* ctx, int64_t ne0, int64_t ne1, int64_t ne2 = 1) {
    Tensor* t = tensor::new_tensor_3d(ctx, tensor::Type::F32, ne0, ne1, ne2);
    tensor::set_input(t);
    return t;
}

// Places the graph in `memory`; uploads, computes and downloads out; empty on any failure. A prompt
// too long for the node budget is named here, since the caller's message is generic.
std::vector<float> compute_one_shot(tensor::Backend* backend, StepAllocator& memory, tensor::Context* ctx, Tensor* out,
                                    size_t budget, std::initializer_list<GraphInput> inputs, const char* what) {
    // Callers build the graph inside the argument list, so a builder that returned null is caught
    // here.
    if (!out) return {};
    // The upload below copies values->size() floats, so the count must equal the tensor's element
    // count exactly. For n = 3 rows of width h, anything but 3 * h floats ends here, before memory
    // is taken.
    for (const GraphInput& in : inputs) {
        if (size_t(tensor::nelements(in.tensor)) != in.values->size()) return {};
    }
    tensor::set_output(out);
    tensor::Graph* graph = tensor::new_graph_custom(ctx, budget, false);
    tensor::build_forward_expand(graph, out);
    // Tested before placing the graph, because a graph that ran out of nodes is incomplete and
    // must not be computed.
    if (tensor::graph_overflowed(graph)) {
        lm::log_err("VoxCPM2Runtime: %s graph needs more than %zu nodes\n", what, budget);
        return {};
    }
    if (!memory.alloc(backend, graph)) return {};
    // Uploads have to follow the allocation: until the graph is placed, the input tensors have no
    // storage to write to.
    for (const GraphInput& in : inputs) {
        if (!tensor::backend_tensor_set(in.tensor, in.values->data(), 0, in.values->size() * sizeof(float))) return {};
    }
    if (tensor::backend_graph_compute(backend, graph) != tensor::Status::SUCCESS) return {};
    return tensor_to_vector(out);
}

// Tests the half-open range [first, end) without bounds checks. prefill compares the mask sizes
// with the token count before it calls this, and its pieces never pass that count.
bool any_set(const std::vector<int32_t>& mask, size_t first, size_t end) {
    const auto set = [](int32_t v) { return v != 0; };
    return std::any_of(mask.begin() + ptrdiff_t(first), mask.begin() + ptrdiff_t(end), set);
}

// Hands the prompt graphs' memory back on every path out of a prefill.
struct PromptMemoryRelease {
    // Held by reference, so the allocator must outlive this guard. The destructor also runs when a
    // piece fails and prefill returns from inside its loop.
    StepAllocator& memory;
    ~PromptMemoryRelease() { memory.release(); }
};

// Both vectors hold rows of width values back to back, and dst must already have its full size.
// With width 4, source row 2 is elements 8 to 11.
void copy_row(const std::vector<float>& src, size_t src_row, std::vector<float>& dst, size_t dst_row, size_t width) {
    std::copy_n(src.begin() + ptrdiff_t(src_row * width), width, dst.begin() + ptrdiff_t(dst_row * width));
}

}  // namespace

// Encodes n patches in one graph. audio_feat holds feat_dim values per frame, patch_size frames
// per patch, patch after patch, so its size must be feat_dim * patch_size * n or the result is
// empty.
std::vector<float> VoxCPM2Runtime::run_locenc_sequence(const std::vector<float>& audio_feat, int n) {
    TensorContextGuard ctx(tensor::init({kLocEncContextBytes, nullptr, true}));
    if (!ctx.get() || n < 1) return {};
    Tensor* in = new_input(ctx.get(), locenc.config.feat_dim, locenc.config.patch_size, n);
    return compute_one_shot(backend, graph_memory(n), ctx.get(), locenc.forward_sequence(ctx.get(), in), kLocEncNodes,
                            {{in, &audio_feat}}, "LocEnc sequence");
}

// Projects n rows of dit_hidden_size values, the local encoder's output, to the width of the
// language model. embed_prefill_inputs checks the size of what comes back, which also catches an
// empty result.
std::vector<float> VoxCPM2Runtime::run_enc_to_lm(const std::vector<float>& x, int n) {
    TensorContextGuard ctx(tensor::init({kSmallContextBytes, nullptr, true}));
    if (!ctx.get() || n < 1) return {};
    Tensor* in = new_input(ctx.get(), projections.config.dit_hidden_size, n);
    return compute_one_shot(backend, graph_memory(n), ctx.get(), projections.enc_to_lm(ctx.get(), in), kProjectionNodes,
                            {{in, &x}}, "enc_to_lm");
}

// Takes n rows of hidden_size values. prefill_range passes whole pieces of BaseLM hidden states
// and expects the same number of values in return.
std::vector<float> VoxCPM2Runtime::run_fsq(const std::vector<float>& x, int n) {
    TensorContextGuard ctx(tensor::init({kSmallContextBytes, nullptr, true}));
    if (!ctx.get() || n < 1) return {};
    Tensor* in = new_input(ctx.get(), fsq.config.hidden_size, n);
    return compute_one_shot(backend, graph_memory(n), ctx.get(), fsq.forward(ctx.get(), in), kFsqNodes, {{in, &x}},
                            "FSQ");
}

// Joins two sets of n rows, each lm_hidden_size wide, into the ResidualLM's input. In a prefill, a
// is the hidden states after the FSQ step and b the unscaled audio embeddings, which are zero at
// text positions.
std::vector<float> VoxCPM2Runtime::run_residual_fusion(const std::vector<float>& a, const std::vector<float>& b,
                                                       int n) {
    TensorContextGuard ctx(tensor::init({kSmallContextBytes, nullptr, true}));
    if (!ctx.get() || n < 1) return {};
    Tensor* in_a = new_input(ctx.get(), projections.config.lm_hidden_size, n);
    Tensor* in_b = new_input(ctx.get(), projections.config.lm_hidden_size, n);
    return compute_one_shot(backend, graph_memory(n), ctx.get(),
                            projections.build_residual_fusion(ctx.get(), in_a, in_b), kProjectionNodes,
                            {{in_a, &a}, {in_b, &b}}, "residual fusion");
}

// The token is added only when it is not already last, so applying this twice still gives one. An
// empty list with append set becomes just that token.
std::vector<int32_t> VoxCPM2Runtime::with_audio_start(const std::vector<int32_t>& tokens, bool append) const {
    std::vector<int32_t> out = tokens;
    if (append && (out.empty() || out.back() != kAudioStartToken)) out.push_back(kAudioStartToken);
    return out;
}

// Marks each token as text. audio_feat stays empty, which prefill accepts because no feat_mask
// entry is set.
bool VoxCPM2Runtime::prefill_tokens(const std::vector<int32_t>& tokens) {
    VoxCPM2PrefillInputs inputs;
    inputs.token_ids = tokens;
    inputs.text_mask.assign(tokens.size(), 1);
    inputs.feat_mask.assign(tokens.size(), 0);
    return prefill(inputs);
}

bool VoxCPM2Runtime::build_reference_prefill_inputs(const std::vector<int32_t>& text_tokens,
                                                    const std::vector<float>& reference_feat,
                                                    bool append_audio_start, VoxCPM2PrefillInputs& inputs) {
    return build_prompt_prefill_inputs(text_tokens, reference_feat, append_audio_start, true, "reference", inputs);
}

bool VoxCPM2Runtime::build_continuation_prefill_inputs(const std::vector<int32_t>& text_tokens,
                                                       const std::vector<float>& prompt_feat,
                                                       bool append_audio_start, VoxCPM2PrefillInputs& inputs) {
    return build_prompt_prefill_inputs(text_tokens, prompt_feat, append_audio_start, false, "prompt", inputs);
}

// A reference stands before the text between 103 and 104; a prompt follows the text, so generation
// continues its audio.
bool VoxCPM2Runtime::build_prompt_prefill_inputs(const std::vector<int32_t>& text_tokens,
                                                 const std::vector<float>& feat, bool append_audio_start,
                                                 bool audio_first, const char* what, VoxCPM2PrefillInputs& inputs) {
    // Cleared before any check, so a refused call leaves the caller with empty inputs and not with
    // those of an earlier prompt.
    inputs = VoxCPM2PrefillInputs{};
    if (text_tokens.empty()) return fail("text tokenization produced no tokens");
    // A negative product is raised to 0 before the cast; as a size_t it would become huge and pass
    // the test below.
    const size_t patch = size_t(std::max<int64_t>(patch_values(), 0));
    if (patch < 1) return fail("invalid feat_dim or patch_size");
    // Leftover values cannot be assigned to a position. With 256 values per patch, 640 values are
    // two and a half patches and are refused.
    if (feat.empty() || feat.size() % patch != 0) {
        return fail(std::string(what) + " features must contain whole VoxCPM2 latent patches");
    }
    const size_t n_patches = feat.size() / patch;
    if (n_patches < 1) return fail(std::string(what) + " features are empty");
    // The start token follows the text. In a continuation it therefore stands right before the
    // prompt's patches, and after a reference it ends the whole sequence.
    const std::vector<int32_t> text = with_audio_start(text_tokens, append_audio_start);
    // The 2 counts the tokens on either side of a reference. Five text tokens and three patches
    // make 10 positions with a reference and 8 with a continuation.
    const size_t n = text.size() + n_patches + (audio_first ? 2 : 0);
    inputs.token_ids.reserve(n);
    inputs.text_mask.reserve(n);
    inputs.feat_mask.reserve(n);
    inputs.audio_feat.reserve(n * patch);
    // Each position adds one entry to the ids and to both masks, and one whole patch to
    // audio_feat, zeros for text. Position i's patch thus starts at i * patch, which prefill and
    // embed_prefill_inputs rely on.
    const auto add_text = [&](int32_t id) {
        inputs.token_ids.push_back(id);
        inputs.text_mask.push_back(1);
        inputs.feat_mask.push_back(0);
        inputs.audio_feat.insert(inputs.audio_feat.end(), patch, 0.0f);
    };
    const auto add_audio = [&] {
        for (size_t p = 0; p < n_patches; ++p) {
            // The id is only a placeholder that keeps the lists aligned: with text_mask 0 it is
            // never looked up in the token table.
            inputs.token_ids.push_back(0);
            inputs.text_mask.push_back(0);
            inputs.feat_mask.push_back(1);
            inputs.audio_feat.insert(inputs.audio_feat.end(), feat.begin() + ptrdiff_t(p * patch),
                                     feat.begin() + ptrdiff_t((p + 1) * patch));
        }
    };
    if (audio_first) {
        add_text(kRefAudioStartToken);
        add_audio();
        add_text(kRefAudioEndToken);
    }
    for (int32_t id : text) add_text(id);
    if (!audio_first) add_audio();
    return true;
}

// Checks the inputs, resets the state, then runs the positions through prefill_range in pieces.
// The checks all come before reset_state, so a call refused by them does not reset what an earlier
// prefill left behind.
bool VoxCPM2Runtime::prefill(const VoxCPM2PrefillInputs& inputs) {
    clear_error();
    if (!initialized) return fail("runtime is not initialized");
    const size_t n = inputs.token_ids.size();
    if (n == 0) return fail("prefill requires at least one token");
    // An omitted mask means a text-only prompt: each position is text and none is audio.
    const std::vector<int32_t> text_mask = inputs.text_mask.empty() ? std::vector<int32_t>(n, 1) : inputs.text_mask;
    const std::vector<int32_t> feat_mask = inputs.feat_mask.empty() ? std::vector<int32_t>(n, 0) : inputs.feat_mask;
    if (text_mask.size() != n || feat_mask.size() != n) return fail("prefill mask sizes must match token_ids");
    const size_t patch = size_t(patch_values());
    // Audio data is required for all n positions, not just the audio ones, since rows are found by
    // position.
    if (any_set(feat_mask, 0, n) && inputs.audio_feat.size() != n * patch) {
        return fail("audio_feat must be [feat_dim, patch_size, seq_len] when feat_mask is set");
    }
    if (n > size_t(cache_limit())) {
        return fail("prefill of " + std::to_string(n) + " positions exceeds the key/value cache of " +
                    std::to_string(cache_limit()) + " positions");
    }
    // From here on a failure does not bring the former state back. prefilled is set only after the
    // last piece has succeeded.
    reset_state();

    const PromptMemoryRelease release{prompt_memory_};
    const PrefillMasks masks{text_mask, feat_mask};
    // A piece size below 1 counts as 1; with 0 the loop would never advance. For n = 1000 and a
    // piece of 384 the ranges are [0, 384), [384, 768) and [768, 1000).
    const size_t piece = size_t(std::max(prefill_piece, 1));
    for (size_t first = 0; first < n; first += piece) {
        if (!prefill_range(inputs, masks, first, std::min(n, first + piece))) return false;
    }
    // The final patch of audio_feat belongs to position n - 1. When the prompt ends in audio, it
    // becomes the previous patch for the generation that follows; when it ends in text, prev_patch
    // stays as reset_state left it.
    if (feat_mask[n - 1] != 0) prev_patch.assign(inputs.audio_feat.end() - ptrdiff_t(patch), inputs.audio_feat.end());
    position = int32_t(n);
    step_count = 0;
    prefilled = true;
    return true;
}

// Positions [first, end) through both language models, after the positions before first.
bool VoxCPM2Runtime::prefill_range(const VoxCPM2PrefillInputs& inputs, const PrefillMasks& masks, size_t first,
                                   size_t end) {
    // The length of this piece. Buffers in this method are indexed from 0 within the piece, while
    // masks and inputs are indexed with first added.
    const size_t n = end - first;
    const size_t h = size_t(base_lm.n_embd);
    std::vector<float> embeds;
    std::vector<float> audio_embeds;  // the projected audio rows, unscaled, zeros at text positions
    if (!embed_prefill_inputs(inputs, masks, first, end, embeds, audio_embeds)) return false;
    // Only the BaseLM input is divided. audio_embeds keeps its values because it goes to the
    // residual fusion directly, and a scale of 0 skips the division.
    if (embedding_scale != 0.0f) {
        for (float& v : embeds) v /= embedding_scale;
    }
    // first tells the model where this piece begins, so pieces must arrive in ascending order
    // without gaps.
    if (!base_lm.prefill(embeds.data(), int(n), int(first))) return fail("BaseLM prefill failed");
    std::vector<float> hidden = base_lm.get_all_hidden();
    if (hidden.size() != n * h) return fail("BaseLM did not return all prefill hidden states");

    // The FSQ graph runs over the whole piece, but only audio rows are taken from it; text rows
    // keep the BaseLM's hidden state. A piece without audio skips the graph altogether.
    if (any_set(masks.feat, first, end)) {
        const std::vector<float> quantised = run_fsq(hidden, int(n));
        if (quantised.size() != n * h) return fail("FSQ prefill forward failed");
        for (size_t i = 0; i < n; ++i) {
            if (masks.feat[first + i] != 0) copy_row(quantised, i, hidden, i, h);
        }
    }
    // Must come after the replacement above, because the ResidualLM is to see the quantised states
    // at audio positions.
    const std::vector<float> fused = run_residual_fusion(hidden, audio_embeds, int(n));
    if (fused.size() != n * h) return fail("residual fusion prefill failed");
    // Returns a single row of h values. Each piece overwrites it and lm_hidden, so after the loop
    // in prefill both belong to the prompt's last position.
    residual_hidden = residual_lm.prefill_kv(fused, int(n), int(first));
    if (residual_hidden.size() != h) return fail("ResidualLM KV cache prefill failed");
    // The last row is taken after the FSQ step, so it is the quantised one if the piece ends in
    // audio.
    lm_hidden.assign(hidden.end() - ptrdiff_t(h), hidden.end());
    return true;
}

// Token rows from the table at text positions, projected local-encoder rows at audio positions, for
// positions [first, end). Only the audio positions pass the local encoder: its patches are encoded
// independently, and a text position's encoding would be discarded.
bool VoxCPM2Runtime::embed_prefill_inputs(const VoxCPM2PrefillInputs& inputs, const PrefillMasks& masks, size_t first,
                                          size_t end, std::vector<float>& embeds, std::vector<float>& audio_embeds) {
    const size_t n = end - first;
    const size_t h = size_t(base_lm.n_embd);
    // Zeros are the default row: a position with neither mask set stays zero in both outputs. If
    // both are set, the audio row written at the end replaces the token's.
    embeds.assign(n * h, 0.0f);
    audio_embeds.assign(n * h, 0.0f);
    std::vector<float> row;
    for (size_t i = 0; i < n; ++i) {
        if (masks.text[first + i] == 0) continue;
        if (!token_table.embedding_for_token(inputs.token_ids[first + i], row) || row.size() != h) {
            return fail("failed to read token embedding");
        }
        copy_row(row, 0, embeds, i, h);
    }
    // Indices within the piece of its audio positions. In a piece starting at 384 with audio at
    // 386 and 390 this is {2, 6}: rows 386 and 390 of audio_feat are packed as patches 0 and 1,
    // and their projections go back to rows 2 and 6.
    std::vector<size_t> audio_rows;
    for (size_t i = 0; i < n; ++i) {
        if (masks.feat[first + i] != 0) audio_rows.push_back(i);
    }
    // Leaves before audio_feat is read, since a text-only prompt may have none.
    if (audio_rows.empty()) return true;
    const size_t patch = size_t(patch_values());
    std::vector<float> patches(audio_rows.size() * patch);
    for (size_t k = 0; k < audio_rows.size(); ++k) {
        copy_row(inputs.audio_feat, first + audio_rows[k], patches, k, patch);
    }
    const int m = int(audio_rows.size());
    const std::vector<float> encoded = run_locenc_sequence(patches, m);
    // Only emptiness is tested here. A result of the wrong size fails the element count in
    // compute_one_shot and shows up as a failed projection.
    if (encoded.empty()) return fail("LocEnc sequence forward failed");
    const std::vector<float> projected = run_enc_to_lm(encoded, m);
    if (projected.size() != size_t(m) * h) return fail("enc_to_lm projection failed");
    for (size_t k = 0; k < audio_rows.size(); ++k) {
        copy_row(projected, k, embeds, audio_rows[k], h);
        copy_row(projected, k, audio_embeds, audio_rows[k], h);
    }
    return true;
}
