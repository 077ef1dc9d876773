/*
 * Lists the tensors of the transformer stacks, projections, quantiser and stop predictor: name,
 * type, extents and the recipe for random values, which are not drawn here. Each component
 * function reads its sizes from the options the list refers to and appends through the list's
 * helpers, so the order of calls is the order of the tensors. A helper takes the seed from the
 * name it is given, before any rename.
 */
#include "acoustic_tensors.h"

#include <utility>

namespace test_models {

// fan_in is passed apart from ne because an ordinary convolution kernel sums over two extents,
// kernel length times input channels.
void AcousticTensorList::matrix(const std::string& name, std::vector<int64_t> ne, int64_t fan_in) {
    const WeightRecipe recipe = uniform_recipe(tensor_seed(options_.seed, name), fan_in);
    tensors_.push_back({name, options_.matrix_type, std::move(ne), recipe});
}

void AcousticTensorList::bias(const std::string& name, int64_t n, int64_t fan_in) {
    // fan_in is that of the weights, not the bias's own length: a linear layer from 8 to 64 draws
    // all 64 bias values within 1/sqrt(8), about 0.354, of zero.
    values(name, options_.vector_type, {n}, uniform_bound(fan_in), 0.0f);
}

void AcousticTensorList::linear(const std::string& prefix, int64_t n_in, int64_t n_out) {
    matrix(prefix + ".weight", {n_in, n_out}, n_in);
    bias(prefix + ".bias", n_out, n_in);
}

void AcousticTensorList::norm(const std::string& name, int64_t n) {
    tensors_.push_back({name, options_.norm_type, {n}, {tensor_seed(options_.seed, name), 0.125f, 1.0f}});
}

void AcousticTensorList::alpha(const std::string& name, int64_t channels) {
    values(name, options_.vector_type, {1, channels}, 0.5f, 1.0f);
    // The seed is already taken from the name without the suffix, so both spellings hold the same
    // values, between 0.5 and 1.5.
    if (options_.alpha_weight_suffix) rename_last(name + ".weight");
}

void AcousticTensorList::values(const std::string& name, tensor::Type type, std::vector<int64_t> ne, float half_width,
                                float middle) {
    tensors_.push_back({name, type, std::move(ne), {tensor_seed(options_.seed, name), half_width, middle}});
}

namespace {

constexpr int64_t kHeads = 16;
constexpr int64_t kKeyValueHeads = 2;

// The final norm, then each layer's nine tensors in the order the binder looks them up.
void add_stack(AcousticTensorList& list, const std::string& prefix, const StackSize& size) {
    const int64_t hidden = size.hidden;
    // Rows for the two key/value heads: width 64 gives 64 / 16 * 2 = 8. The division comes first,
    // so a width that is not a multiple of 16 loses its remainder.
    const int64_t kv_rows = hidden / kHeads * kKeyValueHeads;
    list.norm(prefix + ".norm.weight", hidden);
    if (list.options().output_norm_name) list.rename_last(prefix + ".output_norm.weight");
    for (uint32_t i = 0; i < size.n_layer; ++i) {
        const std::string blk = prefix + ".blk." + std::to_string(i) + ".";
        list.norm(blk + "attn_norm.weight", hidden);
        list.matrix(blk + "attn_q.weight", {hidden, hidden}, hidden);
        list.matrix(blk + "attn_k.weight", {hidden, kv_rows}, hidden);
        list.matrix(blk + "attn_v.weight", {hidden, kv_rows}, hidden);
        list.matrix(blk + "attn_output.weight", {hidden, hidden}, hidden);
        list.norm(blk + "ffn_norm.weight", hidden);
        list.matrix(blk + "ffn_gate.weight", {hidden, size.intermediate}, hidden);
        list.matrix(blk + "ffn_up.weight", {hidden, size.intermediate}, hidden);
        // The only matrix of the layer that reads the feed-forward width, so its bound follows
        // that width instead of hidden.
        list.matrix(blk + "ffn_down.weight", {size.intermediate, hidden}, size.intermediate);
    }
}

}  // namespace

void add_quantiser(AcousticTensorList& list) {
    const AcousticModelOptions& o = list.options();
    list.linear("fsq.in_proj", o.lm_hidden, o.fsq_latent_dim);
    list.linear("fsq.out_proj", o.fsq_latent_dim, o.lm_hidden);
}

void add_residual_lm(AcousticTensorList& list) { add_stack(list, "residual_lm", list.options().residual_lm); }

void add_local_encoder(AcousticTensorList& list) {
    const AcousticModelOptions& o = list.options();
    list.linear("locenc.in_proj", o.feat_dim, o.locenc.hidden);
    list.values("locenc.cls_token.weight", o.vector_type, {o.locenc.hidden}, 1.0f, 0.0f);
    add_stack(list, "locenc", o.locenc);
}

void add_diffusion_transformer(AcousticTensorList& list) {
    const AcousticModelOptions& o = list.options();
    const int64_t hidden = o.locdit.hidden;
    list.linear("locdit.in_proj", o.feat_dim, hidden);
    list.linear("locdit.cond_proj", o.feat_dim, hidden);
    list.linear("locdit.out_proj", hidden, o.feat_dim);
    for (const char* mlp : {"locdit.time_mlp", "locdit.delta_time_mlp"}) {
        list.linear(std::string(mlp) + ".linear_1", hidden, hidden);
        list.linear(std::string(mlp) + ".linear_2", hidden, hidden);
    }
    add_stack(list, "locdit", o.locdit);
}

void add_projections(AcousticTensorList& list) {
    const AcousticModelOptions& o = list.options();
    list.linear("projections.enc_to_lm_proj", o.locenc.hidden, o.lm_hidden);
    list.linear("projections.lm_to_dit_proj", o.lm_hidden, o.locdit.hidden);
    // Sized by lm_hidden, not by residual_lm.hidden: changing only the stack's width leaves this
    // projection as it was.
    list.linear("projections.res_to_dit_proj", o.lm_hidden, o.locdit.hidden);
    // The input is twice the base width, by default 128 in and 64 out; the cast makes the doubling
    // 64-bit.
    if (o.res_fusion) list.linear("projections.res_fusion_proj", 2 * int64_t(o.lm_hidden), o.lm_hidden);
}

void add_stop_predictor(AcousticTensorList& list) {
    const int64_t hidden = list.options().lm_hidden;
    list.linear("stop_predictor.linear1", hidden, hidden);
    list.matrix("stop_predictor.linear2.weight", {hidden, 2}, hidden);
}

}  // namespace test_models
