// The base-model fixture generator, checked through the GGUF reader alone: keys and their stored types,
// tensors in load order with types and shapes, the single change of each variant, the drawn values,
// and bytes that are the same on every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tensor/gguf.h"
#include "tensor/tensor.h"
#include "test_models/base_model.h"
#include "test_models/generator_test.h"
#include "test_models/gguf_read_back.h"
#include "test_models/random_weights.h"
#include "test_models/vocab_fixture.h"

namespace {

using tensor::GgufType;
using tensor::Type;
using test_models::BaseModelOptions;
using test_models::EmbeddingScaleKey;
using test_models::file_bytes;
using test_models::ReadBack;
using test_models::sha256_hex;

constexpr int64_t kVocab = test_models::FIXTURE_VOCAB_SIZE;

// The shape starts with the row length: {64, kVocab} means kVocab rows of 64 values.
struct ExpectedTensor {
    std::string name;
    Type type;
    std::vector<int64_t> shape;
};

// The valid tiny model, in the loader's lookup order.
std::vector<ExpectedTensor> tiny_model_tensors() {
    std::vector<ExpectedTensor> out = {
        {"token_embd.weight", Type::Q8_0, {64, kVocab}},
        {"output_norm.weight", Type::F32, {64}},
    };
    // Two blocks of nine tensors follow the two above, 20 in all. The order matters, because
    // HoldsTheModelTensorsInLoadOrder compares the name list position by position.
    for (int i = 0; i < 2; ++i) {
        const std::string blk = "blk." + std::to_string(i) + ".";
        out.push_back({blk + "attn_norm.weight", Type::F32, {64}});
        out.push_back({blk + "attn_q.weight", Type::Q8_0, {64, 64}});
        // Keys and values have half the rows of the query matrix: 2 key/value heads of length 16
        // give 32, against 4 heads of 16 giving 64.
        out.push_back({blk + "attn_k.weight", Type::Q8_0, {64, 32}});
        out.push_back({blk + "attn_v.weight", Type::Q8_0, {64, 32}});
        out.push_back({blk + "attn_output.weight", Type::Q8_0, {64, 64}});
        out.push_back({blk + "ffn_norm.weight", Type::F32, {64}});
        out.push_back({blk + "ffn_gate.weight", Type::Q8_0, {64, 128}});
        // The way back from the feed-forward width, so here the row length is 128 and the row
        // count 64.
        out.push_back({blk + "ffn_down.weight", Type::Q8_0, {128, 64}});
        out.push_back({blk + "ffn_up.weight", Type::Q8_0, {64, 128}});
    }
    return out;
}

using BaseModelFixture = test_models::GeneratorTest<BaseModelOptions, test_models::write_base_model>;

TEST_F(BaseModelFixture, WritesEveryModelKeyWithItsStoredType) {
    // Numeric kinds are compared with number and STRING with text; the field not in use holds 0 or
    // null. A double holds each of the listed integers exactly.
    struct Key {
        const char* name;
        GgufType type;
        double number;
        const char* text;
    };
    const Key keys[] = {
        {"general.architecture", GgufType::STRING, 0, "minicpm"},
        {"minicpm.context_length", GgufType::UINT32, 32768, nullptr},
        {"minicpm.embedding_length", GgufType::UINT32, 64, nullptr},
        {"minicpm.block_count", GgufType::UINT32, 2, nullptr},
        {"minicpm.feed_forward_length", GgufType::UINT32, 128, nullptr},
        {"minicpm.attention.head_count", GgufType::UINT32, 4, nullptr},
        {"minicpm.attention.head_count_kv", GgufType::UINT32, 2, nullptr},
        {"minicpm.attention.key_length", GgufType::UINT32, 16, nullptr},
        {"minicpm.attention.value_length", GgufType::UINT32, 16, nullptr},
        {"minicpm.attention.layer_norm_rms_epsilon", GgufType::FLOAT32, 1e-5, nullptr},
        {"minicpm.rope.dimension_count", GgufType::UINT32, 16, nullptr},
        {"minicpm.rope.freq_base", GgufType::FLOAT32, 10000, nullptr},
        {"minicpm.rope.scaling.type", GgufType::STRING, 0, "none"},
        {"minicpm.rope.scaling.factor", GgufType::FLOAT32, 0, nullptr},
        {"minicpm.rope.scaling.original_context_length", GgufType::UINT32, 32768, nullptr},
        {"minicpm.rope.scaling.attn_factor", GgufType::FLOAT32, 1, nullptr},
        {"minicpm.embedding_scale", GgufType::FLOAT32, 12, nullptr},
        {"minicpm.residual_scale", GgufType::FLOAT32, 1.4 / std::sqrt(2.0), nullptr},
        {"minicpm.logit_scale", GgufType::FLOAT32, 0.25, nullptr},
        {"tokenizer.ggml.model", GgufType::STRING, 0, "llama"},
    };
    const ReadBack file(write({}));
    ASSERT_TRUE(file.ok());
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        // Stops the test on a missing or mistyped key, so the typed getters below are not used on
        // a key of another kind.
        ASSERT_EQ(file.key_type(key.name), key.type);
        if (key.type == GgufType::STRING) {
            EXPECT_EQ(file.str(key.name), key.text);
        } else if (key.type == GgufType::UINT32) {
            EXPECT_EQ(file.u32(key.name), uint32_t(key.number));
        } else {
            // The expectation is narrowed to float first. 1.4 / sqrt(2), about 0.98995, has no
            // exact float form, so the stored value would not equal the double.
            EXPECT_EQ(file.f32(key.name), float(key.number));
        }
    }
}

TEST_F(BaseModelFixture, HoldsTheModelTensorsInLoadOrder) {
    const ReadBack file(write({}));
    ASSERT_TRUE(file.ok());
    const std::vector<ExpectedTensor> expected = tiny_model_tensors();
    std::vector<std::string> names;
    for (const ExpectedTensor& t : expected) names.push_back(t.name);
    // Comparing the whole list catches missing, extra and reordered tensors at once. It has to be
    // an ASSERT, since the loop below dereferences the result of tensor() for each name.
    ASSERT_EQ(file.tensor_names(), names);
    for (const ExpectedTensor& t : expected) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(file.tensor(t.name)->type, t.type);
        EXPECT_EQ(file.shape(t.name), t.shape);
    }
}

// Each variant is the valid model with one change: every tensor both files hold alike has the same bytes.
TEST_F(BaseModelFixture, EachVariantMakesOneChange) {
    // change edits a fresh set of default options, and check looks only at what that edit should
    // show. The comparison of the untouched tensors is common to the variants and sits in the loop
    // at the end.
    struct Variant {
        const char* name;
        std::function<void(BaseModelOptions&)> change;
        std::function<void(const ReadBack&)> check;
    };
    const std::vector<Variant> variants = {
        {"f32 token table", [](auto& o) { o.token_embd_type = Type::F32; },
         [](const ReadBack& f) { EXPECT_EQ(f.tensor("token_embd.weight")->type, Type::F32); }},
        {"f16 token table", [](auto& o) { o.token_embd_type = Type::F16; },
         [](const ReadBack& f) { EXPECT_EQ(f.tensor("token_embd.weight")->type, Type::F16); }},
        {"bf16 token table", [](auto& o) { o.token_embd_type = Type::BF16; },
         [](const ReadBack& f) { EXPECT_EQ(f.tensor("token_embd.weight")->type, Type::BF16); }},
        {"f16 matrices", [](auto& o) { o.matrix_type = Type::F16; },
         [](const ReadBack& f) {
             // The matrix type must reach the block matrices but leave the token table at its own
             // type and the norms at F32.
             EXPECT_EQ(f.tensor("token_embd.weight")->type, Type::Q8_0);
             EXPECT_EQ(f.tensor("blk.1.ffn_down.weight")->type, Type::F16);
             EXPECT_EQ(f.tensor("blk.0.attn_q.weight")->type, Type::F16);
             EXPECT_EQ(f.tensor("blk.0.attn_norm.weight")->type, Type::F32);
         }},
        {"untied output", [](auto& o) { o.untied_output = true; },
         [](const ReadBack& f) {
             // The extra tensor belongs right behind output_norm.weight, before the first block.
             EXPECT_EQ(f.tensor_names()[2], "output.weight");
             EXPECT_EQ(f.tensor("output.weight")->type, Type::Q8_0);
             EXPECT_EQ(f.shape("output.weight"), (std::vector<int64_t>{64, kVocab}));
             // With type and shape equal to those of the token table, only different bytes show
             // that the output has values of its own and is not a copy.
             EXPECT_NE(f.bytes("output.weight"), f.bytes("token_embd.weight"));
         }},
        {"longrope below the training context",
         [](auto& o) {
             o.longrope = true;
             o.original_context_length = 4096;
         },
         [](const ReadBack& f) {
             EXPECT_EQ(f.str("minicpm.rope.scaling.type"), "longrope");
             EXPECT_EQ(f.u32("minicpm.rope.scaling.original_context_length"), 4096u);
             const std::vector<std::string> names = f.tensor_names();
             // The two factor tensors take positions 2 and 3, long before short, ahead of the
             // blocks.
             EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.begin() + 4),
                       (std::vector<std::string>{"rope_factors_long.weight", "rope_factors_short.weight"}));
             const std::vector<float> factors_long = f.values("rope_factors_long.weight");
             const std::vector<float> factors_short = f.values("rope_factors_short.weight");
             // Eight factors are half of the 16 rotary dimensions, one for each rotated pair. A
             // failed ASSERT in here leaves just this lambda, and the loop still goes on to
             // compare bytes.
             ASSERT_EQ(factors_long.size(), 8u);
             ASSERT_EQ(factors_short.size(), 8u);
             EXPECT_EQ(f.tensor("rope_factors_long.weight")->type, Type::F32);
             // The two ranges do not overlap, so a file with the long and short factors swapped
             // would fail.
             for (float x : factors_long) EXPECT_TRUE(x > 4.0f && x < 8.0f) << x;
             for (float x : factors_short) EXPECT_TRUE(x > 1.0f && x < 2.0f) << x;
         }},
        {"longrope above the training context",
         [](auto& o) {
             o.longrope = true;
             o.original_context_length = 65536;
         },
         [](const ReadBack& f) {
             // 65536 lies above the model's context length of 32768, and the factor tensors must
             // be written in this case too.
             EXPECT_EQ(f.u32("minicpm.rope.scaling.original_context_length"), 65536u);
             EXPECT_NE(f.tensor("rope_factors_short.weight"), nullptr);
         }},
        {"minicpm4 architecture", [](auto& o) { o.architecture = "minicpm4"; },
         [](const ReadBack& f) {
             EXPECT_EQ(f.str("general.architecture"), "minicpm4");
             EXPECT_EQ(f.key_type("minicpm4.embedding_scale"), GgufType::FLOAT32);
             EXPECT_EQ(f.u32("minicpm4.block_count"), 2u);
             // The keys move to the new prefix and are not written under both.
             EXPECT_FALSE(f.has_key("minicpm.block_count"));
         }},
        {"llama scale key",
         [](auto& o) {
             o.embedding_scale_key = EmbeddingScaleKey::Llama;
             o.embedding_scale = 6.0f;
         },
         [](const ReadBack& f) {
             // The value 6 differs from the default 12, so this also shows that the
             // embedding_scale option reaches the file under the other prefix.
             EXPECT_EQ(f.f32("llama.embedding_scale"), 6.0f);
             EXPECT_FALSE(f.has_key("minicpm.embedding_scale"));
         }},
        {"int32 scale key", [](auto& o) { o.embedding_scale_key = EmbeddingScaleKey::Int32; },
         [](const ReadBack& f) {
             // An int32 key takes the place of the float one under the same name, so the kind has
             // to be settled before i32 reads it.
             ASSERT_EQ(f.key_type("minicpm.embedding_scale"), GgufType::INT32);
             EXPECT_EQ(f.i32("minicpm.embedding_scale"), 12);
         }},
        {"int32 minicpm4 scale key beside the float one",
         [](auto& o) { o.embedding_scale_key = EmbeddingScaleKey::Int32Minicpm4; },
         [](const ReadBack& f) {
             // Here the int32 key is added under a second prefix, and the float key must survive
             // with its 12.
             EXPECT_EQ(f.key_type("minicpm4.embedding_scale"), GgufType::INT32);
             EXPECT_EQ(f.f32("minicpm.embedding_scale"), 12.0f);
         }},
        {"no scale key", [](auto& o) { o.embedding_scale_key = EmbeddingScaleKey::Absent; },
         [](const ReadBack& f) {
             // Tries each prefix that the other variants put the scale under, so a key left under
             // another name is noticed.
             for (const char* prefix : {"minicpm.", "minicpm4.", "llama."}) {
                 EXPECT_FALSE(f.has_key(std::string(prefix) + "embedding_scale")) << prefix;
             }
         }},
        {"no tokenizer model", [](auto& o) { o.vocab.tokenizer_model = std::nullopt; },
         [](const ReadBack& f) {
             EXPECT_FALSE(f.has_key("tokenizer.ggml.model"));
             // Only the model name goes. The token list stays, which gives a file that vocab_load
             // treats like "none" although it has tokens.
             EXPECT_TRUE(f.has_key("tokenizer.ggml.tokens"));
         }},
        {"tokenizer model none", [](auto& o) { o.vocab.tokenizer_model = "none"; },
         [](const ReadBack& f) { EXPECT_EQ(f.str("tokenizer.ggml.model"), "none"); }},
        {"missing tensor", [](auto& o) { o.missing_tensor = "blk.1.attn_k.weight"; },
         [](const ReadBack& f) {
             EXPECT_EQ(f.tensor("blk.1.attn_k.weight"), nullptr);
             // One tensor fewer than the full list shows that nothing else was dropped along with
             // it.
             EXPECT_EQ(f.tensor_names().size(), tiny_model_tensors().size() - 1);
         }},
        {"wrong shape", [](auto& o) { o.wrong_shape_tensor = "blk.0.ffn_down.weight"; },
         [](const ReadBack& f) { EXPECT_EQ(f.shape("blk.0.ffn_down.weight"), (std::vector<int64_t>{128, 65})); }},
        {"flat token table", [](auto& o) { o.flat_token_embd = true; },
         [](const ReadBack& f) { EXPECT_EQ(f.shape("token_embd.weight"), (std::vector<int64_t>{64 * kVocab})); }},
    };
    // Written once with default options and used as the reference for each variant below.
    const ReadBack valid(write({}, "valid"));
    ASSERT_TRUE(valid.ok());
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        // Fresh options on each turn keep one variant's change from carrying over into the next.
        BaseModelOptions options;
        v.change(options);
        const ReadBack file(write(options, "variant"));
        ASSERT_TRUE(file.ok());
        v.check(file);
        for (const ExpectedTensor& t : tiny_model_tensors()) {
            const tensor::Tensor* ours = file.tensor(t.name);
            // Skips a tensor the variant removed, retyped or reshaped; the rest must match byte
            // for byte. So a tensor's values may not depend on its neighbours: an output.weight
            // inserted at position 2 must not shift the draws of the blocks behind it.
            if (!ours || ours->type != t.type || file.shape(t.name) != t.shape) continue;
            EXPECT_EQ(file.bytes(t.name), valid.bytes(t.name)) << t.name;
        }
    }
}

TEST_F(BaseModelFixture, TruncatedDataIsAPrefixThatTheReaderRefuses) {
    const std::vector<uint8_t> valid = file_bytes(write({}, "valid"));
    BaseModelOptions options;
    options.truncated_data = true;
    const std::filesystem::path path = write(options, "truncated");
    const std::vector<uint8_t> cut = file_bytes(path);

    // 64 * 128 = 8192 values make 256 blocks of 32, and at 34 bytes each that is 8704 bytes, so
    // the cut takes 4352. Because the size is a multiple of the alignment, no padding at the end
    // of the file upsets the difference.
    const size_t last_size = 64 * 128 / 32 * 34;  // blk.1.ffn_up.weight, a multiple of the alignment
    ASSERT_EQ(cut.size(), valid.size() - last_size / 2);
    // Runs over the length of the shorter file, which the size check above guarantees, so the read
    // of valid stays in bounds.
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), valid.begin()));

    // The cut falls inside the last tensor and leaves the earlier ones whole, so the reader should
    // log a single line, and that line names this tensor.
    const std::vector<std::string> lines = test_models::refusal_log(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("'blk.1.ffn_up.weight'"), std::string::npos) << lines[0];
}

// Matrices are uniform in ±1/sqrt(fan_in), and every storage type holds the reference conversion of
// the same drawn values.
TEST_F(BaseModelFixture, TokenTableTypesHoldOneSetOfDrawnValues) {
    BaseModelOptions options;
    options.token_embd_type = Type::F32;
    const ReadBack f32(write(options, "f32"));
    ASSERT_TRUE(f32.ok());
    const std::vector<float> values = f32.values("token_embd.weight");
    ASSERT_EQ(values.size(), size_t(64 * kVocab));

    // 1/sqrt(64), since each row of the token table has 64 values.
    const float bound = 0.125f;
    double sum = 0.0, sum_abs = 0.0;
    float max_abs = 0.0f;
    for (float x : values) {
        sum += x;
        sum_abs += std::fabs(x);
        max_abs = std::max(max_abs, std::fabs(x));
    }
    // Together these describe a uniform draw: the largest magnitude lies between 0.124875 and
    // 0.125, the mean is near 0 and the mean magnitude is near half the bound, 0.0625. Values
    // bunched around zero or leaning to one side would fail.
    EXPECT_LT(max_abs, bound);
    EXPECT_GT(max_abs, 0.999f * bound);
    EXPECT_NEAR(sum / double(values.size()), 0.0, 0.002);
    EXPECT_NEAR(sum_abs / double(values.size()), bound / 2, 0.002);

    for (Type type : {Type::F16, Type::BF16, Type::Q8_0}) {
        SCOPED_TRACE(tensor::type_name(type));
        options.token_embd_type = type;
        const ReadBack file(write(options, tensor::type_name(type)));
        ASSERT_TRUE(file.ok());
        // The row size depends on the type: 64 values take 128 bytes as F16 but two blocks of 34,
        // so 68 bytes, as Q8_0.
        std::vector<uint8_t> expected(tensor::row_size(type, 64) * kVocab);
        for (int64_t row = 0; row < kVocab; ++row) {
            // Converts the values read from the F32 file, so a match proves both the conversion
            // and that changing the type did not change the draw.
            tensor::get_type_traits(type)->from_float_ref(values.data() + row * 64,
                                                          expected.data() + row * tensor::row_size(type, 64), 64);
        }
        EXPECT_EQ(file.bytes("token_embd.weight"), expected);
    }
}

TEST_F(BaseModelFixture, NormsScatterAroundOne) {
    const ReadBack file(write({}));
    ASSERT_TRUE(file.ok());
    for (const char* name : {"output_norm.weight", "blk.0.attn_norm.weight", "blk.1.ffn_norm.weight"}) {
        const std::vector<float> values = file.values(name);
        for (float x : values) EXPECT_TRUE(x > 0.875f && x < 1.125f) << name << ": " << x;
        // Being close to one is not enough, as a tensor of plain ones would pass the range check.
        // The spread must exceed 0.1 of the 0.25 that the range allows.
        EXPECT_GT(*std::max_element(values.begin(), values.end()) - *std::min_element(values.begin(), values.end()),
                  0.1f)
            << name;
    }
    // Norms of the same kind in different blocks must be separate draws, not one repeated set.
    EXPECT_NE(file.bytes("blk.0.attn_norm.weight"), file.bytes("blk.1.attn_norm.weight"));
}

// Pins the bytes of the default model, vocabulary included: a change to either generator must be
// deliberate and update this digest.
TEST_F(BaseModelFixture, EqualOptionsGiveEqualBytesOnEveryMachine) {
    EXPECT_EQ(sha256_hex(file_bytes(write({}))), "ecba7d26e26bfd8910ec20e26c2c6504b59f5247a5bb1cb959f5c2b62552422c");

    BaseModelOptions options;
    options.longrope = true;
    options.untied_output = true;
    options.matrix_type = Type::F16;
    // Covers options away from the defaults without a second digest: two writes in the same run
    // have to agree, which shows repeatability but not a fixed content.
    EXPECT_EQ(file_bytes(write(options, "first")), file_bytes(write(options, "second")));
}

TEST_F(BaseModelFixture, RefusesWhatItCannotWrite) {
    // A row of 48 values is one and a half q8_0 blocks of 32, so the token table cannot be stored.
    // The last case leaves the options alone, because there the trouble lies in the target folder.
    expect_refusals({
        {"unknown missing tensor", [](auto& o) { o.missing_tensor = "blk.9.attn_q.weight"; }, "", "blk.9.attn_q"},
        {"unknown wrong-shape tensor", [](auto& o) { o.wrong_shape_tensor = "nothing"; }, "", "nothing"},
        {"rows not whole q8_0 blocks", [](auto& o) { o.n_embd = 48; }, "", "token_embd.weight"},
        {"no converter", [](auto& o) { o.matrix_type = Type::Q4_0; }, "", "q4_0"},
        {"no such folder", [](auto&) {}, "absent", "cannot write"},
    });
}

TEST(RandomWeights, DrawsTheReferenceSplitmix64StreamAsSymmetricUnitValues) {
    // The second argument is a position in the stream: 0, 1 and 2 under seed 0 must give the
    // generator's first three outputs. Access by position is what lets a draw start anywhere in a
    // tensor.
    EXPECT_EQ(test_models::splitmix64_at(0, 0), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(test_models::splitmix64_at(0, 1), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(test_models::splitmix64_at(0, 2), 0x06C45D188009454Full);

    // The extremes stop 2^-24 short of -1 and 1. The ends are therefore not reached, which agrees
    // with the strict upper bound checked on the token table.
    EXPECT_EQ(test_models::unit_from_bits(0), -1.0f + 0x1p-24f);
    EXPECT_EQ(test_models::unit_from_bits(~0ull), 1.0f - 0x1p-24f);
    // Flipping the bits must negate the value exactly, so the mapping leans to neither side.
    // 0x8000000000000000 and its complement test this in the middle of the range, where a rounding
    // bias would show.
    for (uint64_t bits : {0x0123456789ABCDEFull, 0x8000000000000000ull, 0x7FFFFF0000000000ull}) {
        EXPECT_EQ(test_models::unit_from_bits(~bits), -test_models::unit_from_bits(bits)) << bits;
    }
}

// Large tensors are drawn by several threads and written in several slices; the bytes must be those
// of one thread drawing every row in order, each tensor at its padded offset.
TEST_F(BaseModelFixture, ParallelSlicedWritingMatchesASerialDraw) {
    // The first tensor takes only 20 bytes, so the next one is in place only if padding follows
    // it. The second holds 1024 * 8199 floats, 33583104 bytes or seven rows more than 32 MiB, and
    // the third has 524288 values to convert to Q8_0.
    const std::vector<test_models::RandomTensor> tensors = {
        {"odd.weight", Type::F32, {5}, {11, 1.0f, 0.0f}},
        {"two_slices.weight", Type::F32, {1024, 8199}, {12, 0.5f, 0.0f}},
        {"threaded.weight", Type::Q8_0, {64, 8192}, test_models::uniform_recipe(13, 64)},
    };
    tensor::GgufContext* gguf = tensor::gguf_init_empty();
    const std::filesystem::path path = dir_ / "parallel.gguf";
    std::string error;
    ASSERT_TRUE(test_models::write_random_gguf(gguf, tensors, path.string(), &error)) << error;
    // Released before the file is read back, so the comparison below rests on what was written and
    // not on the context.
    tensor::gguf_free(gguf);

    const ReadBack file(path);
    ASSERT_TRUE(file.ok());
    for (const test_models::RandomTensor& t : tensors) {
        SCOPED_TRACE(t.name);
        const int64_t n = t.ne[0];
        // A tensor with one dimension counts as a single row, which lets odd.weight share the loop
        // below.
        const int64_t rows = t.ne.size() > 1 ? t.ne[1] : 1;
        const size_t row_bytes = tensor::row_size(t.type, n);
        std::vector<float> values(size_t(n * rows));
        // A single call from position 0 over the whole tensor is the serial reference. However the
        // writer splits its rows, each part has to continue this same stream.
        test_models::draw_values(t.recipe, 0, values.data(), n * rows);
        std::vector<uint8_t> expected(row_bytes * rows);
        for (int64_t r = 0; r < rows; ++r) {
            tensor::get_type_traits(t.type)->from_float_ref(values.data() + r * n, expected.data() + r * row_bytes, n);
        }
        // A wrong offset shows here as well as a wrong value. Comparing inside EXPECT_TRUE reports
        // just the failed condition, with the tensor named by the trace, and prints no bytes.
        EXPECT_TRUE(file.bytes(t.name) == expected);
    }
}

}  // namespace
