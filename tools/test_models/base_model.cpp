/*
 * Turns a set of options into a GGUF file: hyperparameters first, then the vocabulary, then the
 * tensors. The vocabulary has to come before the tensor list, because the token count it returns
 * is an extent of the embedding and output matrices. The list holds only names, types, extents and
 * recipes, so a fault is a small edit to it before writing, and the size estimate can use the same
 * list without creating a file.
 */
#include "base_model.h"

#include <cmath>
#include <vector>

#include "fixture_writer.h"
#include "random_weights.h"
#include "tensor/gguf.h"

namespace test_models {

namespace {

void write_embedding_scale(tensor::GgufContext* gguf, const BaseModelOptions& o) {
    const std::string key = o.architecture + ".embedding_scale";
    // The integer variants drop any fraction: 12.0 is stored as 12, and 12.7 would be too. The
    // Llama and Int32Minicpm4 cases write fixed names that do not follow o.architecture, so the
    // FLOAT32 key of the latter is the model's own only while the architecture is "minicpm".
    switch (o.embedding_scale_key) {
        case EmbeddingScaleKey::Float32:
            tensor::gguf_set_val_f32(gguf, key.c_str(), o.embedding_scale);
            break;
        case EmbeddingScaleKey::Int32:
            tensor::gguf_set_val_i32(gguf, key.c_str(), int32_t(o.embedding_scale));
            break;
        case EmbeddingScaleKey::Llama:
            tensor::gguf_set_val_f32(gguf, "llama.embedding_scale", o.embedding_scale);
            break;
        case EmbeddingScaleKey::Int32Minicpm4:
            tensor::gguf_set_val_i32(gguf, "minicpm4.embedding_scale", int32_t(o.embedding_scale));
            tensor::gguf_set_val_f32(gguf, "minicpm.embedding_scale", o.embedding_scale);
            break;
        case EmbeddingScaleKey::Absent:
            break;
    }
}

void write_hyperparameters(tensor::GgufContext* gguf, const BaseModelOptions& o) {
    // Returns a temporary string; it lives until the end of the full call it is used in, so
    // passing its c_str() straight to a setter is valid, but keeping that pointer is not.
    const auto key = [&](const char* name) { return o.architecture + "." + name; };
    const auto u32 = [&](const char* name, uint32_t v) { tensor::gguf_set_val_u32(gguf, key(name).c_str(), v); };
    const auto f32 = [&](const char* name, float v) { tensor::gguf_set_val_f32(gguf, key(name).c_str(), v); };

    tensor::gguf_set_val_str(gguf, "general.architecture", o.architecture.c_str());
    u32("context_length", o.n_ctx_train);
    u32("embedding_length", o.n_embd);
    u32("block_count", o.n_layer);
    u32("feed_forward_length", o.n_ff);
    u32("attention.head_count", o.n_head);
    u32("attention.head_count_kv", o.n_head_kv);
    // The head size is stored by itself rather than left to n_embd / n_head, so the two may
    // differ; the query and key/value widths in model_tensors come from head_dim as well.
    u32("attention.key_length", o.head_dim);
    u32("attention.value_length", o.head_dim);
    f32("attention.layer_norm_rms_epsilon", o.rms_eps);
    u32("rope.dimension_count", o.head_dim);
    f32("rope.freq_base", o.rope_base);
    if (o.scaling_type_key) {
        tensor::gguf_set_val_str(gguf, key("rope.scaling.type").c_str(), o.longrope ? "longrope" : "none");
    }
    f32("rope.scaling.factor", 0.0f);
    u32("rope.scaling.original_context_length", o.original_context_length ? o.original_context_length : o.n_ctx_train);
    f32("rope.scaling.attn_factor", 1.0f);
    write_embedding_scale(gguf, o);
    f32("residual_scale", o.residual_scale);
    f32("logit_scale", o.logit_scale);
}

// The tensors in the order the loader looks them up, so that loading reads the file front to back.
std::vector<RandomTensor> model_tensors(const BaseModelOptions& o, int64_t n_vocab) {
    std::vector<RandomTensor> out;
    const auto matrix = [&](const std::string& name, tensor::Type type, int64_t n_in, int64_t n_out) {
        // The first extent is the input width and also the fan-in that sets the value range. The
        // seed depends on the name alone, so neither the type nor the place in the list changes
        // it.
        out.push_back({name, type, {n_in, n_out}, uniform_recipe(tensor_seed(o.seed, name), n_in)});
    };
    // Norm weights scatter around 1, and rope factors stay positive: middle ± half_width.
    const auto weights_1d = [&](const std::string& name, int64_t n, float half_width, float middle) {
        out.push_back({name, tensor::Type::F32, {n}, {tensor_seed(o.seed, name), half_width, middle}});
    };
    const int64_t n_embd = o.n_embd;
    // By default 4 * 16 = 64 for the queries and 2 * 16 = 32 for keys and values. The casts make
    // the products 64-bit.
    const int64_t n_q = int64_t(o.n_head) * o.head_dim;
    const int64_t n_kv = int64_t(o.n_head_kv) * o.head_dim;

    matrix("token_embd.weight", o.token_embd_type, n_embd, n_vocab);
    // Replaces only the extents of the tensor just added, so this must directly follow its matrix
    // call; the element count and the recipe stay the same.
    if (o.flat_token_embd) out.back().ne = {n_embd * n_vocab};
    weights_1d("output_norm.weight", n_embd, 0.125f, 1.0f);
    if (o.untied_output) matrix("output.weight", o.matrix_type, n_embd, n_vocab);
    if (o.longrope) {
        // One factor per rotated pair of head dimensions, so a head of 16 has 8. Long factors lie
        // between 4 and 8 and short ones between 1 and 2, so the two sets cannot be confused.
        weights_1d("rope_factors_long.weight", o.head_dim / 2, 2.0f, 6.0f);
        weights_1d("rope_factors_short.weight", o.head_dim / 2, 0.5f, 1.5f);
    }
    for (uint32_t i = 0; i < o.n_layer; ++i) {
        const std::string blk = "blk." + std::to_string(i) + ".";
        weights_1d(blk + "attn_norm.weight", n_embd, 0.125f, 1.0f);
        matrix(blk + "attn_q.weight", o.matrix_type, n_embd, n_q);
        matrix(blk + "attn_k.weight", o.matrix_type, n_embd, n_kv);
        matrix(blk + "attn_v.weight", o.matrix_type, n_embd, n_kv);
        matrix(blk + "attn_output.weight", o.matrix_type, n_q, n_embd);
        weights_1d(blk + "ffn_norm.weight", n_embd, 0.125f, 1.0f);
        matrix(blk + "ffn_gate.weight", o.matrix_type, n_embd, o.n_ff);
        matrix(blk + "ffn_down.weight", o.matrix_type, o.n_ff, n_embd);
        // In the last layer this ends the list, which makes it the tensor truncated_data cuts,
        // unless missing_tensor leaves it out.
        matrix(blk + "ffn_up.weight", o.matrix_type, n_embd, o.n_ff);
    }
    return out;
}

}  // namespace

BaseModelOptions full_size_base_model() {
    BaseModelOptions o;
    o.n_embd = 2048;
    o.n_layer = 28;
    o.n_head = 16;
    o.n_head_kv = 2;
    o.head_dim = 128;
    o.n_ff = 6144;
    // About 0.2646, the default's 1.4 / sqrt(n_layer) for 28 layers; the 8.0 below is likewise
    // 2048 / 256. Neither follows n_layer or n_embd by itself, so change them together.
    o.residual_scale = float(1.4 / std::sqrt(28.0));
    o.logit_scale = 8.0f;
    o.vocab.full_size = true;
    return o;
}

uint64_t base_model_bytes(const BaseModelOptions& options) {
    // Counts the list before any fault: missing_tensor, wrong_shape_tensor and truncated_data do
    // not alter the result.
    return tensor_data_bytes(model_tensors(options, fixture_vocab_size(options.vocab)));
}

bool write_base_model(const BaseModelOptions& options, const std::string& path, std::string* error) {
    const GgufPtr gguf(tensor::gguf_init_empty(), tensor::gguf_free);
    if (!gguf) return fail(error, "cannot create a GGUF context");
    write_hyperparameters(gguf.get(), options);
    if (options.alignment != 0) tensor::gguf_set_val_u32(gguf.get(), "general.alignment", options.alignment);
    const int64_t n_vocab = write_fixture_vocab(gguf.get(), options.vocab);
    if (n_vocab <= 0) return fail(error, "the fixture vocabulary could not be written");

    std::vector<RandomTensor> tensors = model_tensors(options, n_vocab);
    // A misspelt tensor name ends the call here, before write_fixture_gguf gets the path.
    if (!apply_tensor_faults(options.missing_tensor, options.wrong_shape_tensor, tensors, error)) return false;
    return write_fixture_gguf(gguf.get(), tensors, path, options.truncated_data, error);
}

}  // namespace test_models
