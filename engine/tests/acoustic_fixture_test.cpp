// The acoustic-model fixture generator, checked through the GGUF reader alone: keys with their stored
// types, each component's tensors with types and shapes, the single change of each variant, and bytes
// that are the same on every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tensor/gguf.h"
#include "tensor/tensor.h"
#include "test_models/acoustic_model.h"
#include "test_models/generator_test.h"
#include "test_models/gguf_read_back.h"

namespace {

using tensor::GgufType;
using tensor::Type;
using test_models::AcousticModelOptions;
using test_models::file_bytes;
using test_models::ReadBack;
using test_models::Shape;
using test_models::sha256_hex;

// What one tensor of the fixture must look like. The position in a list of these also counts where
// the test compares names by index.
struct ExpectedTensor {
    std::string name;
    Type type;
    Shape shape;
};

// Adds a matrix and its bias, in that order. The shape puts the input width first, so a layer from
// 64 to 16 has a weight of {64, 16} and a bias of {16}.
void add_linear(std::vector<ExpectedTensor>& out, const std::string& prefix, int64_t n_in, int64_t n_out) {
    out.push_back({prefix + ".weight", Type::F16, {n_in, n_out}});
    out.push_back({prefix + ".bias", Type::F32, {n_out}});
}

// A tiny stack: width 64, 16 heads of 4 with 2 key/value heads, feed-forward 128, two layers.
void add_stack(std::vector<ExpectedTensor>& out, const std::string& p) {
    // The final norm stands before the layers, since the list follows the file and not the order
    // of evaluation.
    out.push_back({p + ".norm.weight", Type::F32, {64}});
    // Each layer adds 9 tensors, so a stack has 1 + 2 * 9 = 19.
    for (int i = 0; i < 2; ++i) {
        const std::string blk = p + ".blk." + std::to_string(i) + ".";
        out.push_back({blk + "attn_norm.weight", Type::F32, {64}});
        out.push_back({blk + "attn_q.weight", Type::F16, {64, 64}});
        // Keys and values have 2 heads of width 4, which makes 8 outputs against 64 for the
        // queries.
        out.push_back({blk + "attn_k.weight", Type::F16, {64, 8}});
        out.push_back({blk + "attn_v.weight", Type::F16, {64, 8}});
        out.push_back({blk + "attn_output.weight", Type::F16, {64, 64}});
        out.push_back({blk + "ffn_norm.weight", Type::F32, {64}});
        out.push_back({blk + "ffn_gate.weight", Type::F16, {64, 128}});
        out.push_back({blk + "ffn_up.weight", Type::F16, {64, 128}});
        out.push_back({blk + "ffn_down.weight", Type::F16, {128, 64}});
    }
}

// Every component but the audio VAE, in file order.
std::vector<ExpectedTensor> tiny_transformer_side() {
    // The list comes to 89 tensors: 4 for fsq, 19 for residual_lm, 22 for locenc, 33 for locdit, 8
    // for the projections and 3 for the stop predictor. An entry moved here without the same move
    // in the generator fails the comparison by index.
    std::vector<ExpectedTensor> out;
    add_linear(out, "fsq.in_proj", 64, 16);
    add_linear(out, "fsq.out_proj", 16, 64);
    add_stack(out, "residual_lm");
    add_linear(out, "locenc.in_proj", 8, 64);
    // A single vector of the stack's width with no bias, so it cannot go through add_linear.
    out.push_back({"locenc.cls_token.weight", Type::F32, {64}});
    add_stack(out, "locenc");
    add_linear(out, "locdit.in_proj", 8, 64);
    add_linear(out, "locdit.cond_proj", 8, 64);
    add_linear(out, "locdit.out_proj", 64, 8);
    add_linear(out, "locdit.time_mlp.linear_1", 64, 64);
    add_linear(out, "locdit.time_mlp.linear_2", 64, 64);
    add_linear(out, "locdit.delta_time_mlp.linear_1", 64, 64);
    add_linear(out, "locdit.delta_time_mlp.linear_2", 64, 64);
    add_stack(out, "locdit");
    add_linear(out, "projections.enc_to_lm_proj", 64, 64);
    add_linear(out, "projections.lm_to_dit_proj", 64, 64);
    add_linear(out, "projections.res_to_dit_proj", 64, 64);
    add_linear(out, "projections.res_fusion_proj", 128, 64);
    add_linear(out, "stop_predictor.linear1", 64, 64);
    // The last layer has two outputs and no bias, so only its weight is listed.
    out.push_back({"stop_predictor.linear2.weight", Type::F16, {64, 2}});
    return out;
}

// Per residual unit 6, per encoder block 3 units + 3, per decoder block 5 (sample-rate condition) +
// 3 + 3 units; plus the input, latent, decoder input and final layers.
constexpr size_t kAudioVaeTensors = 2 + 4 * 21 + 2 + 4 + 6 * 26 + 3;

using AcousticModelFixture = test_models::GeneratorTest<AcousticModelOptions, test_models::write_acoustic_model>;

TEST_F(AcousticModelFixture, WritesEveryModelKeyWithItsStoredType) {
    const ReadBack file(write({}));
    ASSERT_TRUE(file.ok());
    const std::pair<const char*, uint32_t> u32_keys[] = {
        {"voxcpm.patch_size", 4},           {"voxcpm.feat_dim", 8},
        {"voxcpm.residual_lm.n_layer", 2},  {"voxcpm.residual_lm.n_embd", 64},
        {"voxcpm.locenc.n_layer", 2},       {"voxcpm.locenc.n_embd", 64},
        {"voxcpm.locdit.n_layer", 2},       {"voxcpm.locdit.n_embd", 64},
        {"voxcpm.fsq.latent_dim", 16},      {"voxcpm.audiovae.encoder_dim", 4},
        {"voxcpm.audiovae.latent_dim", 8},  {"voxcpm.audiovae.decoder_dim", 128},
        {"voxcpm.audiovae.sample_rate", 16000}, {"voxcpm.audiovae.out_sample_rate", 48000},
    };
    // The type is asserted before the value, so a key stored as another type ends the test there
    // and its value is never read as a uint32.
    for (const auto& [key, value] : u32_keys) {
        ASSERT_EQ(file.key_type(key), GgufType::UINT32) << key;
        EXPECT_EQ(file.u32(key), value) << key;
    }
    const std::pair<const char*, float> f32_keys[] = {
        {"voxcpm.cfm.cfg_rate", 2.0f}, {"voxcpm.model_version", 2.0f}, {"voxcpm.fsq.scale", 9.0f}};
    for (const auto& [key, value] : f32_keys) {
        ASSERT_EQ(file.key_type(key), GgufType::FLOAT32) << key;
        // Exact comparison works because 2 and 9 have exact float representations.
        EXPECT_EQ(file.f32(key), value) << key;
    }
    ASSERT_EQ(file.key_type("voxcpm.residual_lm.no_rope"), GgufType::BOOL);
    EXPECT_FALSE(file.boolean("voxcpm.residual_lm.no_rope"));
    ASSERT_EQ(file.key_type("voxcpm.audiovae.cond_type"), GgufType::STRING);
    EXPECT_EQ(file.str("voxcpm.audiovae.cond_type"), "scale_bias");
    EXPECT_EQ(file.str("general.architecture"), "voxcpm");

    // One factor per rotated pair of a local head (width 4), unlike the built-in list's 0.9977997, 1.0146583.
    ASSERT_EQ(file.key_type("voxcpm.rope.long_factor"), GgufType::ARRAY);
    ASSERT_EQ(file.array_type("voxcpm.rope.long_factor"), GgufType::FLOAT32);
    EXPECT_EQ(file.array<float>("voxcpm.rope.long_factor"), (std::vector<float>{1.0f, 1.5f}));
    // The rates fit the sample rates above. The encoder's multiply to 640 and the decoder's to
    // 1920, and both 16000 / 640 and 48000 / 1920 are 25 latent steps per second.
    const std::pair<const char*, std::vector<int32_t>> arrays[] = {
        {"voxcpm.audiovae.encoder_rates", {2, 5, 8, 8}},
        {"voxcpm.audiovae.decoder_rates", {8, 6, 5, 2, 2, 2}},
        {"voxcpm.audiovae.sr_bin_boundaries", {20000, 30000, 40000}},
    };
    for (const auto& [key, values] : arrays) {
        ASSERT_EQ(file.key_type(key), GgufType::ARRAY) << key;
        ASSERT_EQ(file.array_type(key), GgufType::INT32) << key;
        EXPECT_EQ(file.array<int32_t>(key), values) << key;
    }
    // Every key is checked above: 14 uint32, 3 float, 1 bool, 2 strings, the rope array and 3
    // integer arrays make 24. An extra key therefore fails here. Nine of them start with
    // voxcpm.audiovae., a number the variant without those keys relies on.
    EXPECT_EQ(tensor::gguf_get_n_kv(file.gguf()), 24);
}

TEST_F(AcousticModelFixture, HoldsEveryComponentsTensorsInLoadOrder) {
    const ReadBack file(write({}));
    ASSERT_TRUE(file.ok());
    const std::vector<ExpectedTensor> expected = tiny_transformer_side();
    const std::vector<std::string> names = file.tensor_names();
    // Asserted before the loop, so that indexing names by the expected positions stays in range.
    // The total is 89 + 251 = 340.
    ASSERT_EQ(names.size(), expected.size() + kAudioVaeTensors);
    // Only the tensors before the audio VAE are compared one by one. Those of the VAE are counted
    // below, and a selection of their shapes is checked in the next test.
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        ASSERT_EQ(names[i], expected[i].name);
        EXPECT_EQ(file.tensor(names[i])->type, expected[i].type);
        EXPECT_EQ(file.shape(names[i]), expected[i].shape);
    }
    EXPECT_EQ(file.tensor_names("audio_vae.").size(), kAudioVaeTensors);
    // With a terminating zero byte such a name fits in 64 bytes.
    for (const std::string& name : names) EXPECT_LE(name.size(), 63u) << name;
}

// The VAE keeps the real rates and channel pattern: the encoder doubles 4 -> 64, the decoder halves 128 -> 2.
TEST_F(AcousticModelFixture, AudioVaeTreeFollowsTheRatesAndWidths) {
    const ReadBack file(write({}));
    ASSERT_TRUE(file.ok());
    // A selection that shows the pattern rather than the whole tree. The convolutions that change
    // the rate have a kernel of twice the rate: 4, 10, 16, 16 in the encoder and 16, 12, 10, 4, 4,
    // 4 in the decoder. The encoder's weights list kernel, input, output, while the decoder's
    // upsampling weights list kernel, output, input, so {16, 64, 128} goes from 128 channels to 64
    // and its bias has 64 values.
    const std::vector<ExpectedTensor> expected = {
        {"audio_vae.encoder.block.0.weight", Type::F16, {7, 1, 4}},
        {"audio_vae.encoder.block.0.bias", Type::F32, {4}},
        {"audio_vae.encoder.block.1.block.1.block.0.alpha", Type::F32, {1, 4}},
        {"audio_vae.encoder.block.1.block.2.block.1.weight", Type::F16, {7, 1, 4}},
        {"audio_vae.encoder.block.1.block.0.block.3.weight", Type::F16, {1, 4, 4}},
        {"audio_vae.encoder.block.1.block.3.alpha", Type::F32, {1, 4}},
        {"audio_vae.encoder.block.1.block.4.weight", Type::F16, {4, 4, 8}},
        {"audio_vae.encoder.block.2.block.4.weight", Type::F16, {10, 8, 16}},
        {"audio_vae.encoder.block.3.block.4.weight", Type::F16, {16, 16, 32}},
        {"audio_vae.encoder.block.4.block.2.block.3.bias", Type::F32, {32}},
        {"audio_vae.encoder.block.4.block.4.weight", Type::F16, {16, 32, 64}},
        {"audio_vae.encoder.block.4.block.4.bias", Type::F32, {64}},
        {"audio_vae.encoder.fc_mu.weight", Type::F16, {3, 64, 8}},
        {"audio_vae.encoder.fc_mu.bias", Type::F32, {8}},
        {"audio_vae.decoder.model.0.weight", Type::F16, {7, 1, 8}},
        {"audio_vae.decoder.model.1.weight", Type::F16, {1, 8, 128}},
        {"audio_vae.decoder.model.1.bias", Type::F32, {128}},
        {"audio_vae.decoder.sr_cond_model.2.scale_embed.weight", Type::F16, {128, 4}},
        {"audio_vae.decoder.sr_cond_model.2.bias_embed.weight", Type::F16, {128, 4}},
        {"audio_vae.decoder.sr_cond_model.2.out_layer.0.alpha", Type::F32, {1, 128}},
        {"audio_vae.decoder.sr_cond_model.2.out_layer.1.weight", Type::F16, {1, 128, 128}},
        {"audio_vae.decoder.sr_cond_model.7.bias_embed.weight", Type::F16, {4, 4}},
        {"audio_vae.decoder.model.2.block.0.alpha", Type::F32, {1, 128}},
        {"audio_vae.decoder.model.2.block.1.weight", Type::F16, {16, 64, 128}},
        {"audio_vae.decoder.model.2.block.1.bias", Type::F32, {64}},
        {"audio_vae.decoder.model.2.block.4.block.3.bias", Type::F32, {64}},
        {"audio_vae.decoder.model.3.block.1.weight", Type::F16, {12, 32, 64}},
        {"audio_vae.decoder.model.4.block.1.weight", Type::F16, {10, 16, 32}},
        {"audio_vae.decoder.model.5.block.1.weight", Type::F16, {4, 8, 16}},
        {"audio_vae.decoder.model.6.block.1.weight", Type::F16, {4, 4, 8}},
        {"audio_vae.decoder.model.7.block.1.weight", Type::F16, {4, 2, 4}},
        {"audio_vae.decoder.model.7.block.3.block.1.weight", Type::F16, {7, 1, 2}},
        {"audio_vae.decoder.model.8.alpha", Type::F32, {1, 2}},
        {"audio_vae.decoder.model.9.weight", Type::F16, {7, 2}},
        {"audio_vae.decoder.model.9.bias", Type::F32, {1}},
    };
    for (const ExpectedTensor& t : expected) {
        SCOPED_TRACE(t.name);
        ASSERT_NE(file.tensor(t.name), nullptr);
        EXPECT_EQ(file.tensor(t.name)->type, t.type);
        EXPECT_EQ(file.shape(t.name), t.shape);
    }
    // Blocks 2 to 7 belong to the six decoder rates. Each has 21 tensors of its own and 5 for the
    // sample-rate condition: two embeddings, one alpha, and a weight and bias for the output
    // layer. That is the 6 * 26 in kAudioVaeTensors.
    for (int n = 2; n <= 7; ++n) {
        const std::string block = "audio_vae.decoder.model." + std::to_string(n) + ".block.";
        const std::string sr = "audio_vae.decoder.sr_cond_model." + std::to_string(n) + ".";
        EXPECT_EQ(file.tensor_names(block).size(), 21u) << block;
        EXPECT_EQ(file.tensor_names(sr).size(), 5u) << sr;
    }
    // The tree ends at the final convolution, model.9, so a seventh rate block would show up here.
    EXPECT_TRUE(file.tensor_names("audio_vae.decoder.model.10").empty());
}

// Alphas and norms stay positive around 1, scale embeddings around 1, bias embeddings around 0, and
// every matrix within ±1/sqrt(fan_in).
TEST_F(AcousticModelFixture, ValuesSuitTheirRoles) {
    const ReadBack file(write({}));
    ASSERT_TRUE(file.ok());
    // The inclusive bounds for all values of one tensor. Their distance also sets the spread the
    // values must reach.
    struct Range {
        std::string name;
        float low, high;
    };
    // The matrix bounds follow from the inputs of each output. For fc_mu that is kernel 3 times 64
    // channels = 192, and for fsq.in_proj it is 64, which gives 1/8 = 0.125.
    const std::vector<Range> ranges = {
        {"audio_vae.decoder.model.2.block.0.alpha", 0.5f, 1.5f},
        {"audio_vae.encoder.block.3.block.1.block.2.alpha", 0.5f, 1.5f},
        {"locdit.blk.1.ffn_norm.weight", 0.875f, 1.125f},
        {"residual_lm.norm.weight", 0.875f, 1.125f},
        {"audio_vae.decoder.sr_cond_model.4.scale_embed.weight", 0.875f, 1.125f},
        {"audio_vae.decoder.sr_cond_model.4.bias_embed.weight", -0.125f, 0.125f},
        {"locenc.cls_token.weight", -1.0f, 1.0f},
        {"audio_vae.decoder.model.2.block.1.weight", -1.0f / 32, 1.0f / 32},  // fan-in 16 * 64
        {"audio_vae.encoder.fc_mu.weight", -1.0f / std::sqrt(192.0f), 1.0f / std::sqrt(192.0f)},
        {"fsq.in_proj.weight", -0.125f, 0.125f},
        {"fsq.in_proj.bias", -0.125f, 0.125f},
    };
    for (const Range& r : ranges) {
        const std::vector<float> values = file.values(r.name);
        // Must hold before the next step, since minmax_element on an empty range returns end
        // iterators that cannot be read.
        ASSERT_FALSE(values.empty()) << r.name;
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        // Allows one thousandth of the larger bound, so 0.000125 for a range of ±0.125.
        const float slack = 1e-3f * std::max(std::fabs(r.low), std::fabs(r.high));  // F16 rounding
        EXPECT_GE(*low, r.low - slack) << r.name;
        EXPECT_LE(*high, r.high + slack) << r.name;
        // The bounds alone would accept a tensor of equal values, so the values must also cover
        // more than 30 percent of the range. For 0.875 to 1.125 that is more than 0.075.
        EXPECT_GT(*high - *low, 0.3f * (r.high - r.low)) << r.name;
    }
    // Both tensors have the same type, shape and role in their stacks. Different bytes show that
    // the values depend on more than that, so a mix-up of the two stacks could be noticed.
    EXPECT_NE(file.bytes("locenc.blk.0.attn_q.weight"), file.bytes("locdit.blk.0.attn_q.weight"));
}

// Finds part anywhere in the name, unlike the prefix and suffix tests used beside it.
bool contains(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// Each variant is the valid model with one change: only the keys and tensors the change names differ,
// and every other one has the same type, shape and bytes.
TEST_F(AcousticModelFixture, EachVariantMakesOneChange) {
    using Names = std::function<bool(const std::string&)>;
    // For variants that leave all keys, or all tensors, alone. Any difference on that side then
    // fails.
    const Names none = [](const std::string&) { return false; };
    // One row of the table. The two predicates state the complete effect of the change, and check
    // looks at what the changed entries became, which a plain comparison for difference cannot
    // tell.
    struct Variant {
        const char* name;
        std::function<void(AcousticModelOptions&)> change;
        // Must be true for exactly the keys that differ from the valid model, including those
        // present in only one of the two files. A predicate that is too wide fails just as one
        // that is too narrow.
        Names changed_keys;
        Names changed_tensors;
        std::function<void(const ReadBack& variant, const ReadBack& valid)> check;
    };
    const std::vector<Variant> variants = {
        {"f16 norms", [](auto& o) { o.norm_type = Type::F16; }, none,
         [](const std::string& n) { return n.ends_with("norm.weight"); },
         [](const ReadBack& f, const ReadBack&) {
             // One tensor of each kind is looked at: the stack's final norm, a feed-forward norm
             // and an attention norm. The suffix norm.weight in the predicate covers all three.
             EXPECT_EQ(f.tensor("residual_lm.norm.weight")->type, Type::F16);
             EXPECT_EQ(f.tensor("locdit.blk.1.ffn_norm.weight")->type, Type::F16);
             EXPECT_EQ(f.tensor("locenc.blk.0.attn_norm.weight")->type, Type::F16);
         }},
        {"f16 biases, alphas and class token", [](auto& o) { o.vector_type = Type::F16; }, none,
         [](const std::string& n) { return n.ends_with(".bias") || contains(n, "alpha") || contains(n, "cls_token"); },
         [](const ReadBack& f, const ReadBack&) {
             // The three kinds that vector_type governs, one example each. The norms are vectors
             // too but follow norm_type, so the predicate leaves them out.
             EXPECT_EQ(f.tensor("locenc.cls_token.weight")->type, Type::F16);
             EXPECT_EQ(f.tensor("audio_vae.decoder.model.8.alpha")->type, Type::F16);
             EXPECT_EQ(f.tensor("fsq.out_proj.bias")->type, Type::F16);
         }},
        {"alphas named with .weight", [](auto& o) { o.alpha_weight_suffix = true; }, none,
         [](const std::string& n) { return contains(n, ".alpha"); },
         [](const ReadBack& f, const ReadBack& valid) {
             // Walks the valid model's names, because the variant no longer has the old ones. The
             // data must have moved unchanged to the longer name.
             for (const std::string& name : valid.tensor_names()) {
                 if (!name.ends_with(".alpha")) continue;
                 EXPECT_EQ(f.tensor(name), nullptr) << name;
                 EXPECT_EQ(f.bytes(name + ".weight"), valid.bytes(name)) << name;
             }
         }},
        {"stacks with output_norm", [](auto& o) { o.output_norm_name = true; }, none,
         [](const std::string& n) { return n.ends_with(".norm.weight") || n.ends_with(".output_norm.weight"); },
         [](const ReadBack& f, const ReadBack& valid) {
             // The old name is gone and the new one is only in the variant, so the predicate names
             // both. The dot in .norm.weight keeps attn_norm and ffn_norm out of it.
             for (const char* p : {"residual_lm", "locenc", "locdit"}) {
                 EXPECT_EQ(f.tensor(std::string(p) + ".norm.weight"), nullptr) << p;
                 const std::string stack = p;
                 EXPECT_EQ(f.bytes(stack + ".output_norm.weight"), valid.bytes(stack + ".norm.weight"));
             }
         }},
        {"no sample-rate condition", [](auto& o) { o.sample_rate_condition = false; }, none,
         [](const std::string& n) { return contains(n, "sr_cond_model."); },
         [](const ReadBack& f, const ReadBack& valid) {
             EXPECT_TRUE(f.tensor_names("audio_vae.decoder.sr_cond_model.").empty());
             // Six decoder blocks lose 5 tensors each.
             EXPECT_EQ(f.tensor_names().size(), valid.tensor_names().size() - 30);
         }},
        {"cond_embed in the sample-rate condition", [](auto& o) { o.sr_cond_embed = true; }, none,
         [](const std::string& n) { return contains(n, "cond_embed"); },
         [](const ReadBack& f, const ReadBack&) {
             // The first dimension is the width of the block's input, 128 at the first and 4 at
             // the last. The second is 4, in line with the three boundaries that split sample
             // rates into four ranges.
             EXPECT_EQ(f.shape("audio_vae.decoder.sr_cond_model.2.cond_embed.weight"), (Shape{128, 4}));
             EXPECT_EQ(f.shape("audio_vae.decoder.sr_cond_model.7.cond_embed.weight"), (Shape{4, 4}));
         }},
        {"no residual fusion", [](auto& o) { o.res_fusion = false; }, none,
         [](const std::string& n) { return n.starts_with("projections.res_fusion_proj."); },
         [](const ReadBack& f, const ReadBack&) { EXPECT_EQ(f.tensor_names("projections.").size(), 6u); }},
        {"model version 1.0", [](auto& o) { o.model_version = 1.0f; },
         [](const std::string& n) { return n == "voxcpm.model_version"; }, none,
         [](const ReadBack& f, const ReadBack&) { EXPECT_EQ(f.f32("voxcpm.model_version"), 1.0f); }},
        {"residual stack without rope", [](auto& o) { o.residual_no_rope = true; },
         [](const std::string& n) { return n == "voxcpm.residual_lm.no_rope"; }, none,
         [](const ReadBack& f, const ReadBack&) {
             EXPECT_TRUE(f.boolean("voxcpm.residual_lm.no_rope"));
         }},
        {"empty rope long factor", [](auto& o) { o.empty_rope_long_factor = true; },
         [](const std::string& n) { return n == "voxcpm.rope.long_factor"; }, none,
         [](const ReadBack& f, const ReadBack&) {
             // The key stays in the file with its element type and holds no elements, which is a
             // different case from a missing key. voxcpm2_load_rope_factors answers both with the
             // built-in list.
             EXPECT_EQ(f.array_type("voxcpm.rope.long_factor"), GgufType::FLOAT32);
             EXPECT_EQ(tensor::gguf_get_arr_n(f.gguf(), f.key_id("voxcpm.rope.long_factor")), 0u);
         }},
        {"uint32 rate arrays", [](auto& o) { o.rate_arrays_uint32 = true; },
         [](const std::string& n) { return n.ends_with("_rates") || n.ends_with("sr_bin_boundaries"); }, none,
         [](const ReadBack& f, const ReadBack&) {
             // Only the element type changes and the numbers stay. get_i32_array of the weight
             // store accepts both element types.
             EXPECT_EQ(f.array_type("voxcpm.audiovae.decoder_rates"), GgufType::UINT32);
             EXPECT_EQ(f.array<uint32_t>("voxcpm.audiovae.sr_bin_boundaries"),
                       (std::vector<uint32_t>{20000, 30000, 40000}));
         }},
        {"no audiovae keys", [](auto& o) { o.omitted_keys = {"voxcpm.audiovae."}; },
         [](const std::string& n) { return n.starts_with("voxcpm.audiovae."); }, none,
         [](const ReadBack& f, const ReadBack&) { EXPECT_EQ(tensor::gguf_get_n_kv(f.gguf()), 24 - 9); }},
        {"key stored with another type, in its place",
         [](auto& o) { o.replaced_keys = {{"voxcpm.patch_size", int32_t(4)}}; },
         [](const std::string& n) { return n == "voxcpm.patch_size"; }, none,
         [](const ReadBack& f, const ReadBack& valid) {
             // The value is still 4, so the stored type is the only difference. The equal index
             // shows that the key was replaced where it stood and not appended at the end.
             EXPECT_EQ(f.key_type("voxcpm.patch_size"), GgufType::INT32);
             EXPECT_EQ(f.key_id("voxcpm.patch_size"), valid.key_id("voxcpm.patch_size"));
         }},
        {"string rate array",
         [](auto& o) { o.replaced_keys = {{"voxcpm.audiovae.encoder_rates", std::vector<std::string>{"2", "5"}}}; },
         [](const std::string& n) { return n == "voxcpm.audiovae.encoder_rates"; }, none,
         [](const ReadBack& f, const ReadBack&) {
             // The array has another element type and also only two entries instead of four, so a
             // reader has to look at the type before the contents.
             EXPECT_EQ(f.array_type("voxcpm.audiovae.encoder_rates"), GgufType::STRING);
         }},
        {"feat_dim key disagreeing with the tensors", [](auto& o) { o.replaced_keys = {{"voxcpm.feat_dim", 32u}}; },
         [](const std::string& n) { return n == "voxcpm.feat_dim"; }, none,
         [](const ReadBack& f, const ReadBack&) {
             // The key now says 32 while the tensor still takes 8 inputs, which gives a loader two
             // sources that contradict each other.
             EXPECT_EQ(f.u32("voxcpm.feat_dim"), 32u);
             EXPECT_EQ(f.shape("locenc.in_proj.weight"), (Shape{8, 64}));
         }},
        {"missing tensor", [](auto& o) { o.missing_tensors = {"locdit.delta_time_mlp.linear_2.bias"}; }, none,
         [](const std::string& n) { return n == "locdit.delta_time_mlp.linear_2.bias"; },
         [](const ReadBack& f, const ReadBack&) {
             // A full name removes this one tensor. The next variant passes a prefix ending in a
             // dot and loses the 9 tensors of layer 1, which leaves the 9 of layer 0.
             EXPECT_EQ(f.tensor("locdit.delta_time_mlp.linear_2.bias"), nullptr);
         }},
        {"missing layer", [](auto& o) { o.missing_tensors = {"locenc.blk.1."}; }, none,
         [](const std::string& n) { return n.starts_with("locenc.blk.1."); },
         [](const ReadBack& f, const ReadBack&) { EXPECT_EQ(f.tensor_names("locenc.blk.").size(), 9u); }},
        {"wrong shape", [](auto& o) { o.wrong_shape_tensor = "projections.lm_to_dit_proj.weight"; }, none,
         [](const std::string& n) { return n == "projections.lm_to_dit_proj.weight"; },
         [](const ReadBack& f, const ReadBack&) {
             // The last dimension grows from 64 to 65, and the name and type stay.
             EXPECT_EQ(f.shape("projections.lm_to_dit_proj.weight"), (Shape{64, 65}));
         }},
        {"reshaped tensor", [](auto& o) { o.reshaped_tensors = {{"fsq.in_proj.bias", {8}}}; }, none,
         [](const std::string& n) { return n == "fsq.in_proj.bias"; },
         [](const ReadBack& f, const ReadBack& valid) {
             // The tensor had 16 values and the new shape holds 8, so the first half must remain
             // as it was.
             const std::vector<float> all = valid.values("fsq.in_proj.bias");
             EXPECT_EQ(f.values("fsq.in_proj.bias"), std::vector<float>(all.begin(), all.begin() + 8));
         }},
        {"renamed tensor",
         [](auto& o) {
             // Each pair is the old name and the new one. The new name here is a prefix of the
             // old, so one starts_with covers both in the predicate.
             o.renamed_tensors = {{"audio_vae.decoder.sr_cond_model.2.scale_embed.weight",
                                   "audio_vae.decoder.sr_cond_model.2.scale_embed"}};
         },
         none, [](const std::string& n) { return n.starts_with("audio_vae.decoder.sr_cond_model.2.scale_embed"); },
         [](const ReadBack& f, const ReadBack& valid) {
             // Only the name may change, so the bytes under the new name must equal those under
             // the old.
             EXPECT_EQ(f.bytes("audio_vae.decoder.sr_cond_model.2.scale_embed"),
                       valid.bytes("audio_vae.decoder.sr_cond_model.2.scale_embed.weight"));
         }},
        {"five decoder rates", [](auto& o) { o.decoder_rates = {8, 6, 5, 2, 2}; },
         [](const std::string& n) { return n == "voxcpm.audiovae.decoder_rates"; },
         [](const std::string& n) {
             // Without the sixth rate the last two layers move up by one: model.7 changes from a
             // block to the final alpha, model.8 from an alpha to the convolution, and model.9
             // disappears. The condition of block 7 goes with its block.
             return n.starts_with("audio_vae.decoder.model.7") || n.starts_with("audio_vae.decoder.model.8") ||
                    n.starts_with("audio_vae.decoder.model.9") || n.starts_with("audio_vae.decoder.sr_cond_model.7");
         },
         [](const ReadBack& f, const ReadBack&) {
             // Five halvings of 128 leave 4 channels, where the six of the valid model leave 2.
             EXPECT_EQ(f.shape("audio_vae.decoder.model.7.alpha"), (Shape{1, 4}));
             EXPECT_EQ(f.shape("audio_vae.decoder.model.8.weight"), (Shape{7, 4}));
             EXPECT_TRUE(f.tensor_names("audio_vae.decoder.model.9").empty());
         }},
    };
    // Written and read once, then used as the reference for every variant.
    const ReadBack valid(write({}, "valid"));
    ASSERT_TRUE(valid.ok());
    const std::map<std::string, std::string> valid_keys = valid.key_signatures();
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        // Fresh options for each round, so that no change carries over into the next variant.
        AcousticModelOptions options;
        v.change(options);
        const ReadBack file(write(options, "variant"));
        ASSERT_TRUE(file.ok());
        // Runs before the general comparison, so a failure first shows what is wrong with the
        // changed entries themselves.
        v.check(file, valid);

        const std::map<std::string, std::string> keys = file.key_signatures();
        // The union of both key sets, so that a key missing from either file is visited as well.
        // Only the names are used; insert keeps the variant's entry where both have one.
        std::map<std::string, std::string> all_keys = keys;
        all_keys.insert(valid_keys.begin(), valid_keys.end());
        for (const auto& entry : all_keys) {
            const std::string& key = entry.first;
            // Presence is tested first because at() throws for a missing key.
            const bool same = keys.contains(key) && valid_keys.contains(key) && keys.at(key) == valid_keys.at(key);
            // Compares in both directions: an unexpected difference fails, and so does an expected
            // one that did not happen.
            EXPECT_EQ(!same, v.changed_keys(key)) << key;
        }
        std::vector<std::string> tensors = file.tensor_names();
        for (const std::string& name : valid.tensor_names()) tensors.push_back(name);
        // Names found in both files appear twice in the list. Sorting puts the copies side by
        // side, which unique needs in order to remove them.
        std::sort(tensors.begin(), tensors.end());
        tensors.erase(std::unique(tensors.begin(), tensors.end()), tensors.end());
        for (const std::string& name : tensors) {
            const tensor::Tensor* ours = file.tensor(name);
            const tensor::Tensor* theirs = valid.tensor(name);
            // A tensor missing from either file counts as different, and the null tests come first
            // so that neither pointer is read then. Position in the file is not compared.
            const bool same = ours && theirs && ours->type == theirs->type && file.shape(name) == valid.shape(name) &&
                              file.bytes(name) == valid.bytes(name);
            EXPECT_EQ(!same, v.changed_tensors(name)) << name;
        }
    }
}

TEST_F(AcousticModelFixture, TruncatedDataIsAPrefixThatTheReaderRefuses) {
    const std::vector<uint8_t> valid = file_bytes(write({}, "valid"));
    AcousticModelOptions options;
    options.truncated_data = true;
    const std::filesystem::path path = write(options, "truncated");
    const std::vector<uint8_t> cut = file_bytes(path);

    // The last tensor, the final convolution's 4-byte bias, is cut after 2 bytes; the file no longer
    // holds its padding up to the 32-byte alignment.
    ASSERT_EQ(cut.size(), valid.size() - 32 + 2);
    // Goes by the length of the cut file, so every byte that is left must match, header and tensor
    // table included.
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), valid.begin()));

    const std::vector<std::string> lines = test_models::refusal_log(path);
    // One line for one refusal, so the reader has to stop at the first problem and name the tensor
    // whose data is incomplete.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("'audio_vae.decoder.model.9.bias'"), std::string::npos) << lines[0];
}

// Pins the bytes of the default model: a change to the generator must be deliberate and update this digest.
TEST_F(AcousticModelFixture, EqualOptionsGiveEqualBytesOnEveryMachine) {
    EXPECT_EQ(sha256_hex(file_bytes(write({}))), "920d060001dea88bd7bbd3d4f2e20be7121138652118358cfcdf4735b7abd7c6");

    // The digest above covers only the default options. This pair of writes covers a mix of
    // changed types, names, keys and a removed component, where two runs must agree but no digest
    // is fixed.
    AcousticModelOptions options;
    options.norm_type = Type::F16;
    options.alpha_weight_suffix = true;
    // The prefix removes all four fsq tensors, while the replaced key voxcpm.fsq.scale stays in
    // the file.
    options.missing_tensors = {"fsq."};
    options.replaced_keys = {{"voxcpm.fsq.scale", 0.4f}};
    EXPECT_EQ(file_bytes(write(options, "first")), file_bytes(write(options, "second")));
}

TEST_F(AcousticModelFixture, RefusesWhatItCannotWrite) {
    // Each row gives a name, the change, a folder and a text the error must contain. Names that
    // match nothing are refused, so a typing error in a test cannot quietly yield the valid model.
    // For the widths, 40 / 16 is no whole number, and 96 halved six times gives 1.5 where 128
    // gives 2. The last row changes no option and fails only because of its folder.
    expect_refusals({
        {"unknown missing tensor", [](auto& o) { o.missing_tensors = {"locdit.blk.7."}; }, "", "locdit.blk.7."},
        {"unknown wrong-shape tensor", [](auto& o) { o.wrong_shape_tensor = "nothing"; }, "", "nothing"},
        {"unknown renamed tensor", [](auto& o) { o.renamed_tensors = {{"x.weight", "y.weight"}}; }, "", "x.weight"},
        {"unknown omitted key", [](auto& o) { o.omitted_keys = {"voxcpm.nothing"}; }, "", "voxcpm.nothing"},
        {"unknown replaced key", [](auto& o) { o.replaced_keys = {{"voxcpm.other", 1u}}; }, "", "voxcpm.other"},
        {"stack width without 16 heads", [](auto& o) { o.locenc.hidden = 40; }, "", "multiple of 16"},
        {"decoder width that cannot halve", [](auto& o) { o.vae_decoder_dim = 96; }, "", "decoder width"},
        {"no converter", [](auto& o) { o.matrix_type = Type::Q4_0; }, "", "q4_0"},
        {"no such folder", [](auto&) {}, "absent", "cannot write"},
    });
}

}  // namespace
