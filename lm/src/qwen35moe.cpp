/*
 * Supplies the two architecture-specific steps of loading a "qwen35moe" model: reading and
 * checking its hyperparameters, then requesting its tensors with the shapes these imply. The first
 * must succeed before the second, which relies on its head width and expert counts. Shared tensors
 * go straight through the loader and report failure by return value, while the routed expert
 * tensors go through an ExpertBank that refuses by throwing.
 */
#include "qwen35moe.h"

#include "expert_bank.h"

namespace lm {

namespace {

constexpr uint32_t kMaxContext = 1'048'576;
// Limits expert_count, and through it expert_used_count, whose upper bound is the file's own
// expert count.
constexpr uint32_t kMaxExperts = 1024;

}  // namespace

bool read_qwen35moe_hparams(const tensor::GgufContext* gguf, Hparams& hp, std::string& error) {
    const std::string prefix = hp.arch + ".";
    const KeyReader k(gguf, prefix);
    if (!k.u32("context_length", hp.n_ctx_train, true, error) || !k.u32("embedding_length", hp.n_embd, true, error) ||
        !k.u32("block_count", hp.n_layer, true, error) || !k.u32("attention.head_count", hp.n_head, true, error) ||
        !k.f32("attention.layer_norm_rms_epsilon", hp.eps, true, error) ||
        !k.u32("expert_count", hp.n_expert, true, error) || !k.u32("expert_used_count", hp.n_expert_used, true, error) ||
        !k.u32("expert_feed_forward_length", hp.n_ff_exp, true, error)) {
        return false;
    }
    // The default when the file has no separate count: as many key and value heads as query heads.
    hp.n_head_kv = hp.n_head;
    if (!k.u32("attention.head_count_kv", hp.n_head_kv, false, error) ||
        !k.f32("rope.freq_base", hp.rope_freq_base, false, error)) {
        return false;
    }
    const bool in_range = settings_in_range(
        {
            {"context_length", double(hp.n_ctx_train), 1, kMaxContext},
            {"embedding_length", double(hp.n_embd), 1, 65536},
            {"block_count", double(hp.n_layer), 1, 512},
            {"attention.head_count", double(hp.n_head), 1, 1024},
            {"attention.head_count_kv", double(hp.n_head_kv), 1, 1024},
            {"attention.layer_norm_rms_epsilon", hp.eps, 1e-12, 1},
            {"rope.freq_base", hp.rope_freq_base, 1, 1e9},
            {"expert_count", double(hp.n_expert), 1, kMaxExperts},
            {"expert_used_count", double(hp.n_expert_used), 1, double(hp.n_expert)},
            {"expert_feed_forward_length", double(hp.n_ff_exp), 1, 1 << 20},
        },
        prefix, error);
    if (!in_range) return false;
    // The ranges have already refused zero for both head counts, so these remainders and the
    // division below are defined.
    if (hp.n_embd % hp.n_head != 0) return error = "embedding_length is not a multiple of head_count", false;
    if (hp.n_head % hp.n_head_kv != 0) return error = "head_count is not a multiple of head_count_kv", false;
    // Derived rather than read from the file: 2048 over 16 heads gives 128. It must be even
    // because the rotation works on pairs of dimensions.
    hp.head_dim = hp.n_embd / hp.n_head;
    if (hp.head_dim % 2 != 0) return error = "the head width must be even", false;
    hp.n_rot = hp.head_dim;
    hp.n_ctx_orig = hp.n_ctx_train;
    hp.rope_type = tensor::ROPE_TYPE_NEOX;
    // A scale of 0 turns its step off, so these three are set outright, and scale keys in the file
    // are not read for this architecture.
    hp.embedding_scale = 0.0f;
    hp.residual_scale = 0.0f;
    hp.logit_scale = 0.0f;
    return true;
}

// Unlike the other loader, it requests no attention biases and no rope factors, so a file's
// tensors of those kinds are not applied.
bool load_qwen35moe_tensors(Model& m, TensorLoader& loader, std::string& error) {
    const Hparams& hp = m.hp;
    const int64_t n_embd = hp.n_embd, hd = hp.head_dim, n_ff = hp.n_ff_exp, n_expert = hp.n_expert;
    // With 16 heads of width 128 and 4 key/value heads, queries are 2048 wide and keys and values
    // 512.
    const int64_t n_q = hp.n_head * hd, n_kv = hp.n_head_kv * hd;
    if (!loader.get("token_embd.weight", Kind::MATRIX, {n_embd, m.n_vocab}, true, m.tok_embd, error) ||
        !loader.get("output_norm.weight", Kind::VECTOR, {n_embd}, true, m.output_norm, error) ||
        !loader.get("output.weight", Kind::MATRIX, {n_embd, m.n_vocab}, false, m.output, error)) {
        return false;
    }
    // One bank serves all layers, and finish is called after the last of them has made its
    // requests.
    ExpertBank bank(m, loader);
    m.layers.resize(hp.n_layer);
    for (int il = 0; il < int(hp.n_layer); ++il) {
        LayerWeights& l = m.layers[size_t(il)];
        const std::string p = "blk." + std::to_string(il) + ".";
        const bool ok = loader.get(p + "attn_norm.weight", Kind::VECTOR, {n_embd}, true, l.attn_norm, error) &&
                        loader.get(p + "attn_q.weight", Kind::MATRIX, {n_embd, n_q}, true, l.wq, error) &&
                        loader.get(p + "attn_k.weight", Kind::MATRIX, {n_embd, n_kv}, true, l.wk, error) &&
                        loader.get(p + "attn_v.weight", Kind::MATRIX, {n_embd, n_kv}, true, l.wv, error) &&
                        loader.get(p + "attn_output.weight", Kind::MATRIX, {n_q, n_embd}, true, l.wo, error) &&
                        loader.get(p + "ffn_norm.weight", Kind::VECTOR, {n_embd}, true, l.ffn_norm, error) &&
                        loader.get(p + "ffn_gate_inp.weight", Kind::MATRIX, {n_embd, n_expert}, true, l.ffn_gate_inp,
                                   error);
        if (!ok) return false;
        // A refusal here leaves as an exception, which model_load_from_file catches, so the result
        // is not tested.
        l.ffn_down_exps = bank.create("ffn_down_exps", il, {n_ff, n_embd, n_expert}, false);
        // The joined form is tried first, with the last flag allowing it to be absent; it is twice
        // n_ff wide because it holds gate and up together. A null result means the file keeps them
        // apart, and then both separate tensors are requested. moe_forward.cpp picks its path by
        // the same null test.
        l.ffn_gate_up_exps = bank.create("ffn_gate_up_exps", il, {n_embd, 2 * n_ff, n_expert}, true);
        if (!l.ffn_gate_up_exps) {
            l.ffn_gate_exps = bank.create("ffn_gate_exps", il, {n_embd, n_ff, n_expert}, false);
            l.ffn_up_exps = bank.create("ffn_up_exps", il, {n_embd, n_ff, n_expert}, false);
        }
    }
    bank.finish();
    return true;
}

}  // namespace lm
