/*
 * Checks the scalar and row conversions between F32 and the half, BF16 and Q8_0 formats, and the
 * table of type traits. Half precision is held against the CPU's own F16C instruction, then the
 * row functions against the scalar ones, so a fault in the scalar path shows up in the first test.
 * The other expectations are worked out by hand at rounding ties, range limits, NaN and zero
 * blocks. The tests share no state.
 */
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cpu/cpu_features.h"
#include "tensor/types.h"

namespace {

using namespace tensor;

float from_bits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The target attribute enables F16C for this function alone, so a caller must first check that the
// CPU has it.
__attribute__((target("f16c"))) uint16_t hardware_fp16(float f) { return _cvtss_sh(f, _MM_FROUND_TO_NEAREST_INT); }

TEST(Types, Fp16MatchesHardwareConversionBitForBit) {
    if (!cpu::cpu_features().f16c) GTEST_SKIP() << "no F16C";
    std::mt19937 rng(7);
    for (int i = 0; i < 2'000'000; ++i) {
        // The first 65536 inputs run through every upper half of a float, so each sign and
        // exponent occurs, NaN and infinity included; the rest are random patterns.
        const uint32_t bits = i < 65536 ? (uint32_t(i) << 16) | (rng() & 0xffff) : rng();
        const float f = from_bits(bits);
        ASSERT_EQ(fp32_to_fp16(f), hardware_fp16(f)) << std::hex << bits;
    }
    for (uint32_t h = 0; h < 65536; ++h) {
        const float f = fp16_to_fp32(uint16_t(h));
        // A signalling NaN such as 0x7c01 comes back with its quiet bit set, so NaNs cannot be
        // held to an exact round trip.
        if (std::isnan(f)) continue;
        ASSERT_EQ(fp32_to_fp16(f), h) << std::hex << h;
    }
}

TEST(Types, Fp16RowConversionsMatchTheScalarPath) {
    std::vector<uint16_t> halfs(65536);
    for (uint32_t h = 0; h < 65536; ++h) halfs[h] = uint16_t(h);
    std::vector<float> rows(65536);
    fp16_to_fp32_row(halfs.data(), rows.data(), 65536);
    std::vector<uint16_t> back(65536);
    fp32_to_fp16_row(rows.data(), back.data(), 65536);
    for (uint32_t h = 0; h < 65536; ++h) {
        const float scalar = fp16_to_fp32(uint16_t(h));
        // Comparing bytes lets NaNs match and tells -0 from +0, which == on floats would not.
        ASSERT_EQ(std::memcmp(&rows[h], &scalar, 4), 0) << std::hex << h;
        ASSERT_EQ(back[h], fp32_to_fp16(rows[h])) << std::hex << h;
    }
}

TEST(Types, Fp16EdgeValues) {
    EXPECT_EQ(fp16_to_fp32(fp32_to_fp16(65504.0f)), 65504.0f);
    // 65520 lies midway between 65504, the largest finite half, and 65536, and the tie goes to
    // infinity.
    EXPECT_TRUE(std::isinf(fp16_to_fp32(fp32_to_fp16(65520.0f))));
    EXPECT_EQ(fp16_to_fp32(fp32_to_fp16(-1e9f)), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(fp16_to_fp32(fp32_to_fp16(0x1p-24f)), 0x1p-24f);  // smallest subnormal is exact
    EXPECT_EQ(fp32_to_fp16(0x1p-25f), 0);                         // tie rounds to even (zero)
    const uint16_t nan = fp32_to_fp16(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7e00, 0x7e00);
}

TEST(Types, Bf16RoundsToNearestEvenAndKeepsNaN) {
    EXPECT_EQ(fp32_to_bf16(from_bits(0x3f808000)), 0x3f80);  // tie, even stays
    EXPECT_EQ(fp32_to_bf16(from_bits(0x3f818000)), 0x3f82);  // tie, odd rounds up
    EXPECT_EQ(fp32_to_bf16(from_bits(0x3f808001)), 0x3f81);
    // This NaN's only payload bit is in the lower half, so plain truncation would leave 0xff80,
    // which is minus infinity.
    const uint16_t nan = fp32_to_bf16(from_bits(0xff800001));
    EXPECT_EQ(nan & 0xffc0, 0xffc0);
    EXPECT_EQ(bf16_to_fp32(0x3f80), 1.0f);
}

TEST(Types, Q8_0ReferenceQuantiser) {
    float x[32];
    for (int j = 0; j < 32; ++j) x[j] = float(j - 16) * 0.25f;
    BlockQ8_0 block;
    get_type_traits(Type::Q8_0)->from_float_ref(x, &block, 32);
    // The largest magnitude is 4, at x[0], so one step is 4/127 and x[31] = 3.75 becomes
    // round(119.06) = 119.
    EXPECT_EQ(block.d, fp32_to_fp16(4.0f / 127.0f));
    EXPECT_EQ(block.qs[0], -127);
    EXPECT_EQ(block.qs[31], int8_t(std::roundf(3.75f * (127.0f / 4.0f))));
    float back[32];
    get_type_traits(Type::Q8_0)->to_float(&block, back, 32);
    // A full step of tolerance covers the half step lost in rounding and the error of holding d as
    // a half.
    for (int j = 0; j < 32; ++j) EXPECT_NEAR(back[j], x[j], 4.0f / 127.0f);

    const float zeros[32] = {};
    // The block still holds the earlier values, so this also shows that zeros overwrite them.
    get_type_traits(Type::Q8_0)->from_float_ref(zeros, &block, 32);
    EXPECT_EQ(block.d, 0);
    for (int8_t q : block.qs) EXPECT_EQ(q, 0);
}

TEST(Types, TraitsTable) {
    struct Case {
        Type type;
        const char* name;
        int64_t blck;
        size_t size;
        bool converts;
    };
    const Case cases[] = {
        {Type::F32, "f32", 1, 4, true},       {Type::F16, "f16", 1, 2, true},    {Type::Q8_0, "q8_0", 32, 34, true},
        {Type::BF16, "bf16", 1, 2, true},     {Type::I32, "i32", 1, 4, false},   {Type::Q4_K, "q4_K", 256, 144, false},
        {Type::Q6_K, "q6_K", 256, 210, false}, {Type::I64, "i64", 1, 8, false},
    };
    for (const Case& c : cases) {
        const TypeTraits* t = get_type_traits(c.type);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_STREQ(t->type_name, c.name);
        EXPECT_EQ(t->blck_size, c.blck);
        EXPECT_EQ(t->type_size, c.size);
        // A null to_float marks a type without conversion to F32, so callers must test it before
        // the call.
        EXPECT_EQ(t->to_float != nullptr, c.converts) << c.name;
    }
    EXPECT_EQ(get_type_traits(Type(4)), nullptr);
    EXPECT_EQ(get_type_traits(Type(99)), nullptr);
    EXPECT_STREQ(type_name(Type::COUNT), "NONE");
    EXPECT_EQ(row_size(Type::Q8_0, 64), 68u);
    // 64 values are two blocks of 34 bytes, while 33 do not fill whole blocks and give 0.
    EXPECT_EQ(row_size(Type::Q8_0, 33), 0u);
}

}  // namespace
