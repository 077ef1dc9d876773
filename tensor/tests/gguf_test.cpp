/*
 * Checks that GGUF files survive a write and a read unchanged, and that damaged ones are refused
 * with one log line and no objects. A shared fixture builds a context of patterned tensors and a
 * writer holding them with keys of many types; the tests serialise it, put the bytes in a
 * temporary file and open that again. The refusal tests patch, cut or flip bytes of the same image
 * first. Many expected numbers, such as offsets and byte totals, follow from the fixture's tensor
 * shapes and its alignment of 32, so changing the fixture means reworking them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gguf_context.h"
#include "log_capture.h"
#include "tensor/gguf.h"
#include "tensor/log.h"
#include "tensor/tensor.h"
#include "test_models/writerless_fifo.h"

namespace tensor {
namespace {

using Bytes = std::vector<uint8_t>;

// Lets unique_ptr release the handle through the library's own function; unique_ptr skips the
// deleter when the pointer is null, which is the state after a refused open.
struct GgufDeleter {
    void operator()(GgufContext* c) const { gguf_free(c); }
};
struct ContextDeleter {
    void operator()(Context* c) const { tensor::free(c); }
};
using GgufPtr = std::unique_ptr<GgufContext, GgufDeleter>;
using ContextPtr = std::unique_ptr<Context, ContextDeleter>;

using test::LogCapture;

// The process id keeps test processes that run at the same time from overwriting each other's
// files; within one process the name must differ per test.
std::string temp_path(const std::string& name) {
    return testing::TempDir() + "gguf_test_" + std::to_string(getpid()) + "_" + name + ".gguf";
}

// Truncates first, so a shorter image written over a longer one leaves no old tail. The sweeps
// depend on this because they reuse one path. The stream closes on return, before the caller opens
// the file.
void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The two results of one open. Members are destroyed in reverse order, so the tensor context goes
// before the GGUF handle.
struct Opened {
    GgufPtr gguf;
    ContextPtr ctx;
};

// The reader hands back the tensor context through the pointer in its parameters. That pointer
// starts as null, so a refused open that leaves it alone yields an empty ctx, which the refusal
// checks look for.
Opened open_file(const std::string& path, bool no_alloc) {
    Context* ctx = nullptr;
    GgufPtr gguf(gguf_init_from_file(path.c_str(), GgufInitParams{no_alloc, &ctx}));
    return {std::move(gguf), ContextPtr(ctx)};
}

// Tensors with deterministic bytes in a data-holding context, plus a writer context holding them and
// keys of every type.
struct Fixture {
    // Declared before gguf so that it is destroyed after it: the writer is released while the
    // tensors added to it still exist.
    ContextPtr ctx;
    GgufPtr gguf;
};

Tensor* add_patterned(Context* ctx, GgufContext* gguf, const char* name, Type type, int64_t ne0, int64_t ne1) {
    Tensor* t = set_name(new_tensor_2d(ctx, type, ne0, ne1), name);
    auto* data = static_cast<uint8_t*>(t->data);
    // The byte pattern depends on the letter after "tensor.", which is name[7], so tensors with
    // different letters hold different bytes and a mix-up shows. Names must therefore have at
    // least 8 characters.
    for (size_t i = 0; i < nbytes(t); ++i) data[i] = uint8_t(i * 37 + name[7]);
    EXPECT_TRUE(gguf_add_tensor(gguf, t));
    return t;
}

Fixture make_fixture() {
    // The third argument is false so that the tensors get memory of their own, which add_patterned
    // fills.
    Fixture f{ContextPtr(tensor::init(InitParams{1 << 16, nullptr, false})), GgufPtr(gguf_init_empty())};
    GgufContext* g = f.gguf.get();
    // Set first, which makes it pair 0, t.u8 pair 1 and t.u16 pair 3; two of the refusal messages
    // expected below quote these positions.
    gguf_set_val_u32(g, "general.alignment", 32);
    gguf_set_val_u8(g, "t.u8", 200);
    gguf_set_val_i8(g, "t.i8", -7);
    gguf_set_val_u16(g, "t.u16", 60000);
    gguf_set_val_i16(g, "t.i16", -30000);
    // Like 200 for u8 and 60000 for u16, this value is above the signed maximum of its width, so
    // reading it back as signed would change it.
    gguf_set_val_u32(g, "t.u32", 4000000000u);
    gguf_set_val_i32(g, "t.i32", -2000000000);
    gguf_set_val_f32(g, "t.f32", 1.5f);
    gguf_set_val_bool(g, "t.bool", true);
    gguf_set_val_str(g, "t.str", "hello");
    gguf_set_val_u64(g, "t.u64", uint64_t(1) << 40);
    gguf_set_val_i64(g, "t.i64", -(int64_t(1) << 40));
    gguf_set_val_f64(g, "t.f64", 2.25);
    const int32_t ints[] = {1, -2, 3};
    gguf_set_arr_data(g, "t.arr_i32", GgufType::INT32, ints, 3);
    const float floats[] = {0.5f, -1.25f};
    gguf_set_arr_data(g, "t.arr_f32", GgufType::FLOAT32, floats, 2);
    const char* strs[] = {"a", "bc", ""};
    gguf_set_arr_str(g, "t.arr_str", strs, 3);
    // A zero-length array, for which a null data pointer is passed.
    gguf_set_arr_data(g, "t.arr_empty", GgufType::UINT8, nullptr, 0);
    // With padding to 32 the four tensors start at 0, 64, 64 and 224: alpha has 48 bytes, empty
    // has 0, beta has 4 blocks of 34 bytes, or 136, and gamma has 16. The data section is 256
    // bytes in all.
    add_patterned(f.ctx.get(), g, "tensor.alpha", Type::F32, 4, 3);
    add_patterned(f.ctx.get(), g, "tensor.empty", Type::F32, 4, 0);
    add_patterned(f.ctx.get(), g, "tensor.beta", Type::Q8_0, 64, 2);
    add_patterned(f.ctx.get(), g, "tensor.gamma", Type::F16, 8, 1);
    return f;
}

template <typename T>
std::string text(T v) {
    std::ostringstream os;
    // Unary plus promotes 8-bit integers to int, so 200 prints as a number and not as a character.
    // Hexfloat shows floating-point values exactly, so two texts match only if the values do.
    os << std::hexfloat << +v;
    return os.str();
}

// The getter must match the stored type, because a mismatched getter logs a line and the callers
// check that the log stays empty.
std::string scalar_text(const GgufContext* g, int64_t id, GgufType type) {
    switch (type) {
        case GgufType::UINT8: return text(gguf_get_val_u8(g, id));
        case GgufType::INT8: return text(gguf_get_val_i8(g, id));
        case GgufType::UINT16: return text(gguf_get_val_u16(g, id));
        case GgufType::INT16: return text(gguf_get_val_i16(g, id));
        case GgufType::UINT32: return text(gguf_get_val_u32(g, id));
        case GgufType::INT32: return text(gguf_get_val_i32(g, id));
        case GgufType::FLOAT32: return text(gguf_get_val_f32(g, id));
        case GgufType::BOOL: return text(gguf_get_val_bool(g, id));
        case GgufType::STRING: return std::string("\"") + gguf_get_val_str(g, id) + "\"";
        case GgufType::UINT64: return text(gguf_get_val_u64(g, id));
        case GgufType::INT64: return text(gguf_get_val_i64(g, id));
        case GgufType::FLOAT64: return text(gguf_get_val_f64(g, id));
        default: return "?";
    }
}

// One key and its value as text, read through the getters its stored kind calls for.
std::string kv_text(const GgufContext* g, int64_t id) {
    const GgufType type = gguf_get_kv_type(g, id);
    std::string out = std::string(gguf_get_key(g, id)) + "=" + gguf_type_name(type) + ":";
    if (type != GgufType::ARRAY) return out + scalar_text(g, id, type);
    const GgufType element = gguf_get_arr_type(g, id);
    const size_t n = gguf_get_arr_n(g, id);
    out += std::string(gguf_type_name(element)) + "[" + std::to_string(n) + "]";
    if (element == GgufType::STRING) {
        for (size_t i = 0; i < n; ++i) out += std::string(" \"") + gguf_get_arr_str(g, id, i) + "\"";
        return out;
    }
    const auto* data = static_cast<const uint8_t*>(gguf_get_arr_data(g, id));
    // Numeric arrays are shown byte by byte, which avoids a case for each element type and still
    // reveals any difference. An empty array runs no iteration, so its data pointer is not read.
    for (size_t i = 0; i < n * gguf_type_size(element); ++i) out += " " + std::to_string(data[i]);
    return out;
}

// Lists the pairs in stored order, so comparing two of these lists also compares the order of the
// keys.
std::vector<std::string> all_kv_text(const GgufContext* g) {
    std::vector<std::string> out;
    for (int64_t i = 0; i < gguf_get_n_kv(g); ++i) out.push_back(kv_text(g, i));
    return out;
}

// Rounds n up to a multiple of a, which must not be zero: 48 with 32 gives 79 / 32 * 32 = 64, and
// a value already on a multiple stays as it is.
uint64_t round_up(uint64_t n, uint64_t a) { return (n + a - 1) / a * a; }

// --- writing and reading back ------------------------------------------------------------------

TEST(GgufTest, RoundTripKeepsKeysTensorInfosAndBytes) {
    const Fixture f = make_fixture();
    const Bytes bytes = gguf_write_to_buffer(f.gguf.get());
    const std::string path = temp_path("round_trip");
    write_file(path, bytes);
    // The same file is opened both ways, as metadata only and with the tensor bytes loaded; just
    // the checks on t->data differ.
    for (const bool no_alloc : {true, false}) {
        SCOPED_TRACE(no_alloc ? "no_alloc" : "alloc");
        LogCapture log;
        const Opened r = open_file(path, no_alloc);
        ASSERT_TRUE(r.gguf);
        ASSERT_TRUE(r.ctx);
        EXPECT_TRUE(log.lines.empty());
        const GgufContext* g = r.gguf.get();
        EXPECT_EQ(gguf_get_version(g), 3);
        EXPECT_EQ(gguf_get_alignment(g), 32u);
        EXPECT_EQ(gguf_get_data_offset(g) % 32, 0u);
        EXPECT_EQ(all_kv_text(g), all_kv_text(f.gguf.get()));
        EXPECT_EQ(gguf_get_val_u32(g, gguf_find_key(g, "t.u32")), 4000000000u);
        EXPECT_EQ(gguf_get_val_i64(g, gguf_find_key(g, "t.i64")), -(int64_t(1) << 40));
        EXPECT_STREQ(gguf_get_val_str(g, gguf_find_key(g, "t.str")), "hello");
        EXPECT_STREQ(gguf_get_arr_str(g, gguf_find_key(g, "t.arr_str"), 1), "bc");
        EXPECT_EQ(gguf_find_key(g, "t.absent"), -1);

        ASSERT_EQ(gguf_get_n_tensors(g), 4);
        Tensor* t = get_first_tensor(r.ctx.get());
        // The ids in the file and the tensors in the context are walked in step, so the context
        // must list the tensors in file order.
        for (int64_t i = 0; i < 4; ++i, t = get_next_tensor(r.ctx.get(), t)) {
            const Tensor* src = get_tensor(f.ctx.get(), gguf_get_tensor_name(g, i));
            ASSERT_TRUE(src && t);
            SCOPED_TRACE(src->name);
            EXPECT_EQ(gguf_find_tensor(g, src->name.c_str()), i);
            EXPECT_EQ(gguf_get_tensor_type(g, i), src->type);
            EXPECT_EQ(gguf_get_tensor_size(g, i), nbytes(src));
            EXPECT_EQ(t->name, src->name);
            EXPECT_EQ(t->type, src->type);
            EXPECT_TRUE(are_same_shape(t, src));
            // Tensor offsets count from the start of the data section, so the section's own offset
            // has to be added to find the bytes in the file.
            const uint8_t* in_file = bytes.data() + gguf_get_data_offset(g) + gguf_get_tensor_offset(g, i);
            EXPECT_EQ(std::memcmp(in_file, src->data, nbytes(src)), 0);
            if (no_alloc) {
                EXPECT_EQ(t->data, nullptr);
            } else if (nbytes(src) > 0) {
                // Only asked of tensors with bytes; what an empty tensor's data pointer holds is
                // left open.
                ASSERT_NE(t->data, nullptr);
                EXPECT_EQ(std::memcmp(t->data, src->data, nbytes(src)), 0);
            }
        }
        // After as many steps as the file has tensors the walk must have run out, which shows that
        // the context holds no extra tensor.
        EXPECT_EQ(t, nullptr);
    }
    std::remove(path.c_str());
}

TEST(GgufTest, LayoutIsVersion3WithPaddedRunningOffsets) {
    const Fixture f = make_fixture();
    const Bytes bytes = gguf_write_to_buffer(f.gguf.get());
    const std::string path = temp_path("layout");
    write_file(path, bytes);
    const Opened r = open_file(path, true);
    ASSERT_TRUE(r.gguf);
    const GgufContext* g = r.gguf.get();
    // Four magic bytes, then the version as a little-endian 32-bit number.
    EXPECT_EQ(std::memcmp(bytes.data(), "GGUF\x03\0\0\0", 8), 0);
    uint64_t expected = 0;
    for (int64_t i = 0; i < gguf_get_n_tensors(g); ++i) {
        EXPECT_EQ(gguf_get_tensor_offset(g, i), expected) << gguf_get_tensor_name(g, i);
        // Each tensor starts where the padded end of the one before it lies. The empty tensor adds
        // nothing, so tensor.beta shares its offset of 64.
        expected += round_up(gguf_get_tensor_size(g, i), 32);
    }
    // The last tensor is padded too: its 16 bytes take up 32, so the file ends on a multiple of
    // the alignment.
    EXPECT_EQ(bytes.size(), gguf_get_data_offset(g) + expected);
    std::remove(path.c_str());
}

TEST(GgufTest, EqualCallsGiveEqualBytesInBufferAndFile) {
    const Fixture a = make_fixture();
    const Fixture b = make_fixture();
    const Bytes bytes = gguf_write_to_buffer(a.gguf.get());
    // The two fixtures are built separately, so this would catch pointers or other per-run state
    // leaking into the output.
    EXPECT_EQ(bytes, gguf_write_to_buffer(b.gguf.get()));

    const std::string path = temp_path("file");
    ASSERT_TRUE(gguf_write_to_file(a.gguf.get(), path.c_str(), false));
    EXPECT_EQ(read_file(path), bytes);

    // Passing true writes the metadata without the tensor data, over the complete file from
    // before.
    ASSERT_TRUE(gguf_write_to_file(a.gguf.get(), path.c_str(), true));
    const Bytes meta = read_file(path);
    // The path now holds the metadata alone, so the complete image is written back before it is
    // opened to learn where its data begins.
    const Opened r = [&] {
        write_file(path, bytes);
        return open_file(path, true);
    }();
    ASSERT_TRUE(r.gguf);
    const size_t data_offset = gguf_get_data_offset(r.gguf.get());
    // Has to be fatal: the subtraction below is unsigned and would wrap if meta were the longer
    // one, and the comparison after it would then lack this bound on how far it reads.
    ASSERT_LE(meta.size(), data_offset);
    // The metadata may end before the padding that leads up to the data, so it can fall short by
    // at most 31 bytes.
    EXPECT_LT(data_offset - meta.size(), 32u);
    EXPECT_TRUE(std::equal(meta.begin(), meta.end(), bytes.begin()));
    std::remove(path.c_str());
}

TEST(GgufTest, FileWithoutTensorsHasNoDataPadding) {
    GgufPtr g(gguf_init_empty());
    gguf_set_val_str(g.get(), "general.name", "x");
    const Bytes bytes = gguf_write_to_buffer(g.get());
    // 24 bytes of header, then the key's 8-byte length and 12 characters, a 4-byte type, the
    // value's 8-byte length and its single character: 57 bytes. That is no multiple of 32, so any
    // padding would show.
    EXPECT_EQ(bytes.size(), 24u + 8 + 12 + 4 + 8 + 1);
    const std::string path = temp_path("no_tensors");
    write_file(path, bytes);
    const Opened r = open_file(path, false);
    ASSERT_TRUE(r.gguf);
    EXPECT_EQ(gguf_get_data_offset(r.gguf.get()), bytes.size());
    EXPECT_EQ(get_first_tensor(r.ctx.get()), nullptr);
    std::remove(path.c_str());
}

TEST(GgufTest, Version2Reads) {
    // The temporary fixture lives until the end of this statement, long enough for the writer to
    // use its tensors; the returned bytes are a vector of their own.
    Bytes bytes = gguf_write_to_buffer(make_fixture().gguf.get());
    // Byte 4 is the low byte of the version. The rest of the image stays as written, so the reader
    // has to accept the same layout under version 2.
    bytes[4] = 2;
    const std::string path = temp_path("v2");
    write_file(path, bytes);
    const Opened r = open_file(path, false);
    ASSERT_TRUE(r.gguf);
    EXPECT_EQ(gguf_get_version(r.gguf.get()), 2);
    std::remove(path.c_str());
}

TEST(GgufTest, SettingAKeyAgainReplacesItAtTheEnd) {
    GgufPtr g(gguf_init_empty());
    gguf_set_val_u32(g.get(), "a", 1);
    gguf_set_val_u32(g.get(), "b", 2);
    gguf_set_val_str(g.get(), "a", "three");
    ASSERT_EQ(gguf_get_n_kv(g.get()), 2);
    // The second "a" takes the first one's place by removal and appending, so "b" moves up to id
    // 0. Ids looked up before a key is set again may no longer be right.
    EXPECT_STREQ(gguf_get_key(g.get(), 0), "b");
    EXPECT_STREQ(gguf_get_key(g.get(), 1), "a");
    EXPECT_EQ(gguf_get_kv_type(g.get(), 1), GgufType::STRING);
    EXPECT_STREQ(gguf_get_val_str(g.get(), 1), "three");
}

TEST(GgufTest, AlignmentKeySteersTheLayoutAndRefusesBadValues) {
    Fixture f = make_fixture();
    {
        LogCapture log;
        gguf_set_val_u32(f.gguf.get(), "general.alignment", 3);
        // The value 64 would do, but the type must be u32; the line above fails for the opposite
        // reason, since 3 is not a power of two.
        gguf_set_val_i32(f.gguf.get(), "general.alignment", 64);
        EXPECT_EQ(log.lines.size(), 2u);
    }
    // Set after the tensors were added, and still expected to govern their offsets in the written
    // file.
    gguf_set_val_u32(f.gguf.get(), "general.alignment", 64);
    const std::string path = temp_path("align64");
    write_file(path, gguf_write_to_buffer(f.gguf.get()));
    const Opened r = open_file(path, false);
    ASSERT_TRUE(r.gguf);
    EXPECT_EQ(gguf_get_alignment(r.gguf.get()), 64u);
    EXPECT_EQ(gguf_get_data_offset(r.gguf.get()) % 64, 0u);
    for (int64_t i = 0; i < gguf_get_n_tensors(r.gguf.get()); ++i) {
        EXPECT_EQ(gguf_get_tensor_offset(r.gguf.get(), i) % 64, 0u);
    }
    // tensor.gamma follows 48 bytes padded to 64, an empty tensor, and 136 bytes padded to 192.
    EXPECT_EQ(gguf_get_tensor_offset(r.gguf.get(), 3), 64u + 192u);
    std::remove(path.c_str());
}

TEST(GgufTest, AddTensorRefusesBadNamesAndSetTensorDataReplacesBytes) {
    Fixture f = make_fixture();
    Tensor* t = new_tensor_1d(f.ctx.get(), Type::F32, 2);
    {
        LogCapture log;
        // t has not been given a name yet.
        EXPECT_FALSE(gguf_add_tensor(f.gguf.get(), t));
        EXPECT_FALSE(gguf_add_tensor(f.gguf.get(), set_name(t, std::string(64, 'n'))));
        EXPECT_FALSE(gguf_add_tensor(f.gguf.get(), set_name(t, "tensor.alpha")));
        // The explicit length of 14 keeps the NUL and the x in the string. Without it the name
        // would end at the NUL and just repeat the duplicate case above.
        EXPECT_FALSE(gguf_add_tensor(f.gguf.get(), set_name(t, std::string("tensor.alpha\0x", 14))));
        EXPECT_FALSE(gguf_set_tensor_data(f.gguf.get(), "tensor.absent", t->data));
        EXPECT_EQ(log.lines.size(), 5u);
    }
    // 63 bytes is the longest name accepted, one less than the refused one above. The same tensor
    // goes in now, so the earlier refusals left nothing behind that blocks it.
    EXPECT_TRUE(gguf_add_tensor(f.gguf.get(), set_name(t, std::string(63, 'n'))));

    // tensor.alpha is 4 x 3 floats, so the replacement has to supply 12 of them, 48 bytes.
    std::vector<uint8_t> replacement(12 * sizeof(float), 0xab);
    ASSERT_TRUE(gguf_set_tensor_data(f.gguf.get(), "tensor.alpha", replacement.data()));
    const std::string path = temp_path("set_data");
    write_file(path, gguf_write_to_buffer(f.gguf.get()));
    const Opened r = open_file(path, false);
    ASSERT_TRUE(r.gguf);
    const Tensor* alpha = get_tensor(r.ctx.get(), "tensor.alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(std::memcmp(alpha->data, replacement.data(), replacement.size()), 0);
    EXPECT_TRUE(get_tensor(r.ctx.get(), std::string(63, 'n')));
    std::remove(path.c_str());
}

// --- checked access ----------------------------------------------------------------------------

TEST(GgufTest, AccessorMisuseLogsAndReturnsZero) {
    const Fixture f = make_fixture();
    const GgufContext* g = f.gguf.get();
    const int64_t i32 = gguf_find_key(g, "t.i32");
    const int64_t arr_i32 = gguf_find_key(g, "t.arr_i32");
    const int64_t arr_str = gguf_find_key(g, "t.arr_str");
    // One wrong call: the closure makes it and tells whether the getter returned its zero value,
    // which is COUNT for the type getters and an empty string or null for pointers.
    struct Case {
        const char* what;
        std::function<bool()> returns_zero;
        const char* expect;
    };
    const Case cases[] = {
        {"negative id", [&] { return gguf_get_val_u8(g, -1) == 0; }, "key id -1 is outside"},
        {"id past the end", [&] { return gguf_get_kv_type(g, gguf_get_n_kv(g)) == GgufType::COUNT; }, "outside"},
        {"u32 getter on i32", [&] { return gguf_get_val_u32(g, i32) == 0; }, "holds a i32, not u32"},
        {"f32 getter on i32", [&] { return gguf_get_val_f32(g, i32) == 0.0f; }, "not f32"},
        {"scalar getter on array", [&] { return gguf_get_val_i32(g, arr_i32) == 0; }, "an array of i32"},
        {"str getter on array", [&] { return *gguf_get_val_str(g, arr_str) == '\0'; }, "an array of str"},
        {"bool getter on str", [&] { return !gguf_get_val_bool(g, gguf_find_key(g, "t.str")); }, "not bool"},
        {"arr_data on strings", [&] { return gguf_get_arr_data(g, arr_str) == nullptr; }, "array of strings"},
        {"arr_str on numbers", [&] { return *gguf_get_arr_str(g, arr_i32, 0) == '\0'; }, "not of strings"},
        {"arr_str index", [&] { return *gguf_get_arr_str(g, arr_str, 3) == '\0'; }, "index 3 is outside"},
        {"arr_n on scalar", [&] { return gguf_get_arr_n(g, i32) == 0; }, "not an array"},
        {"tensor id", [&] { return gguf_get_tensor_size(g, 4) == 0; }, "tensor id 4 is outside"},
        {"tensor type", [&] { return gguf_get_tensor_type(g, -2) == Type::COUNT; }, "tensor id -2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so that the count of one line belongs to this call alone.
        LogCapture log;
        EXPECT_TRUE(c.returns_zero());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(c.expect), std::string::npos) << log.lines[0];
    }
    EXPECT_STREQ(gguf_type_name(GgufType::ARRAY), "arr");
    EXPECT_STREQ(gguf_type_name(GgufType::FLOAT64), "f64");
    // 13 is the first number past the valid type ids 0 to 12.
    EXPECT_STREQ(gguf_type_name(GgufType(13)), "NONE");
}

// --- hostile files -----------------------------------------------------------------------------

// Offset just past a length-prefixed string in the file image.
size_t after_string(const Bytes& b, const std::string& s) {
    const uint64_t n = s.size();
    Bytes pattern(reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 8);
    pattern.insert(pattern.end(), s.begin(), s.end());
    const auto it = std::search(b.begin(), b.end(), pattern.begin(), pattern.end());
    // Throwing keeps a renamed fixture key from turning a patch into a write at a meaningless
    // place.
    if (it == b.end()) throw std::runtime_error("fixture lacks '" + s + "'");
    return size_t(it - b.begin()) + pattern.size();
}

// Callers name T explicitly because it decides how many bytes are overwritten. The copy goes
// through memcpy since fields in the image need not be aligned.
template <typename T>
void put(Bytes& b, size_t offset, T value) {
    if (offset + sizeof value > b.size()) throw std::runtime_error("patch beyond the fixture");
    std::memcpy(b.data() + offset, &value, sizeof value);
}

// Unlike put, this does no bounds check: offset + sizeof(T) must lie within b.
template <typename T>
T get(const Bytes& b, size_t offset) {
    T value;
    std::memcpy(&value, b.data() + offset, sizeof value);
    return value;
}

// Field offsets within a tensor info, from just past its name.
size_t info_ne(const Bytes& b, const char* name, int d) { return after_string(b, name) + 4 + 8 * size_t(d); }
// The type follows a 4-byte dimension count and 8 bytes per extent, so with two dimensions it is
// 20 bytes past the name. The count is read from the image itself, so look this up before patching
// it.
size_t info_type(const Bytes& b, const char* name) {
    return after_string(b, name) + 4 + 8 * get<uint32_t>(b, after_string(b, name));
}
// The data offset comes right after the 4-byte type id.
size_t info_offset(const Bytes& b, const char* name) { return info_type(b, name) + 4; }

// One way to damage a valid image: patch edits a copy of it in place, and expect is a piece of the
// log line the reader must then give.
struct HostileCase {
    const char* what;
    std::function<void(Bytes&)> patch;
    const char* expect;
};

const std::vector<HostileCase>& hostile_cases() {
    // 64 bits wide so that shifts up to 63 are defined, and constexpr so that the lambdas can use
    // it without a capture.
    constexpr uint64_t kOne = 1;
    // Header fields sit at fixed places: version at 4, tensor count at 8, key count at 16. Past a
    // key come its 4-byte type and then the value; for an array the element type is at +4 and the
    // count at +8. Each patch aims to break one rule, so that the expected message comes from that
    // rule's check.
    static const std::vector<HostileCase> cases = {
        // header
        {"empty file", [](Bytes& b) { b.clear(); }, "the file is empty"},
        {"short file", [](Bytes& b) { b.resize(3); }, "unexpected end of file reading the magic"},
        {"wrong magic", [](Bytes& b) { b[3] = 'X'; }, "bad magic 47 47 55 58"},
        {"version 1", [](Bytes& b) { put<uint32_t>(b, 4, 1); }, "version 1 is not supported"},
        {"version 4", [](Bytes& b) { put<uint32_t>(b, 4, 4); }, "version 4 is not supported"},
        {"byte-swapped version", [](Bytes& b) { put<uint32_t>(b, 4, 0x03000000); }, "byte-swapped"},
        {"negative tensor count", [](Bytes& b) { put<int64_t>(b, 8, -1); }, "number of tensors is -1 but"},
        {"2^62 keys", [](Bytes& b) { put<uint64_t>(b, 16, kOne << 62); },
         "number of keys is 4611686018427387904 but must be in [0, "},
        // key/value pairs
        {"empty key", [](Bytes& b) { put<uint64_t>(b, after_string(b, "t.u8") - 12, 0); }, "the key is empty"},
        {"key length 2^63", [](Bytes& b) { put<uint64_t>(b, after_string(b, "t.u8") - 12, kOne << 63); },
         "the key has length 9223372036854775808 but only"},
        {"string length 2^63", [](Bytes& b) { put<uint64_t>(b, after_string(b, "t.str") + 4, kOne << 63); },
         "key 't.str': a string value has length 9223372036854775808"},
        {"huge array count", [](Bytes& b) { put<uint64_t>(b, after_string(b, "t.arr_f32") + 8, kOne << 60); },
         "key 't.arr_f32': 1152921504606846976 values of 4 bytes need more than"},
        {"huge string array count",
         [](Bytes& b) { put<uint64_t>(b, after_string(b, "t.arr_str") + 8, kOne << 61); },
         "strings need at least 8 bytes each"},
        {"nested array", [](Bytes& b) { put<uint32_t>(b, after_string(b, "t.arr_i32") + 4, 9); },
         "key 't.arr_i32': nested arrays are not allowed"},
        {"array element type 13", [](Bytes& b) { put<uint32_t>(b, after_string(b, "t.arr_i32") + 4, 13); },
         "array element type 13 must be in [0, 12]"},
        {"key type 13", [](Bytes& b) { put<uint32_t>(b, after_string(b, "t.u8"), 13); },
         "key 't.u8': value type 13 must be in [0, 12]"},
        {"alignment 0", [](Bytes& b) { put<uint32_t>(b, after_string(b, "general.alignment") + 4, 0); },
         "general.alignment is 0 but must be a non-zero power of two"},
        {"alignment 3", [](Bytes& b) { put<uint32_t>(b, after_string(b, "general.alignment") + 4, 3); },
         "general.alignment is 3 but must be a non-zero power of two"},
        {"alignment as INT32", [](Bytes& b) { put<uint32_t>(b, after_string(b, "general.alignment"), 5); },
         "general.alignment has type i32 but must be u32"},
        {"duplicate keys", [](Bytes& b) { b[after_string(b, "t.u8") - 2] = 'i'; }, "duplicate key 't.i8'"},
        {"NUL in a key", [](Bytes& b) { b[after_string(b, "t.u8") - 3] = 0; },
         "key/value pair 1: the key holds a NUL byte at position 1"},
        {"key that is another key and a NUL",
         [](Bytes& b) { std::memcpy(&b[after_string(b, "t.u16") - 5], "t.u8", 5); },
         "key/value pair 3: the key holds a NUL byte at position 4"},
        // tensor infos
        {"duplicate tensor names", [](Bytes& b) { std::memcpy(&b[after_string(b, "tensor.gamma") - 5], "alpha", 5); },
         "duplicate tensor name 'tensor.alpha'"},
        {"tensor name that is another name and a NUL",
         [](Bytes& b) { std::memcpy(&b[after_string(b, "tensor.gamma") - 12], "tensor.beta", 12); },
         "tensor 3: the name holds a NUL byte at position 11"},
        {"tensor name 64 bytes", [](Bytes& b) { put<uint64_t>(b, after_string(b, "tensor.alpha") - 20, 64); },
         "tensor 0: name length is 64 but must be in [1, 63]"},
        {"n_dims 5", [](Bytes& b) { put<uint32_t>(b, after_string(b, "tensor.alpha"), 5); },
         "tensor 'tensor.alpha': n_dims is 5 but must be in [0, 4]"},
        {"extent -1", [](Bytes& b) { put<int64_t>(b, info_ne(b, "tensor.alpha", 1), -1); },
         "extent ne[1] is -1 but must be >= 0"},
        {"overflowing extent product",
         [](Bytes& b) {
             // 2^32 x 2^31 is 2^63, one more than int64 can hold, although each extent is valid by
             // itself.
             put<int64_t>(b, info_ne(b, "tensor.alpha", 0), int64_t(1) << 32);
             put<int64_t>(b, info_ne(b, "tensor.alpha", 1), int64_t(1) << 31);
         },
         "element count 4294967296 x 2147483648 x 1 x 1 does not fit in int64"},
        {"overflowing byte size",
         [](Bytes& b) {
             // 2^62 elements still fit in int64, but at 4 bytes each they make 2^64 bytes, one
             // more than uint64 can hold.
             put<int64_t>(b, info_ne(b, "tensor.alpha", 0), int64_t(1) << 62);
             // Without this the stored 3 would remain, and the element count would overflow before
             // the byte size was reached.
             put<int64_t>(b, info_ne(b, "tensor.alpha", 1), 1);
         },
         "byte size of f32 data does not fit in uint64"},
        {"type 99", [](Bytes& b) { put<uint32_t>(b, info_type(b, "tensor.alpha"), 99); },
         "tensor 'tensor.alpha': type id 99 is not a known type"},
        {"type 4 (unused id)", [](Bytes& b) { put<uint32_t>(b, info_type(b, "tensor.alpha"), 4); },
         "type id 4 is not a known type"},
        {"Q8_0 partial block", [](Bytes& b) { put<int64_t>(b, info_ne(b, "tensor.beta", 0), 48); },
         "ne[0] is 48, not a whole number of q8_0 blocks of 32 values"},
        {"misaligned offset",
         [](Bytes& b) {
             const size_t at = info_offset(b, "tensor.beta");
             // tensor.beta starts at 64, so the patched offset is 68.
             put<uint64_t>(b, at, get<uint64_t>(b, at) + 4);
         },
         "tensor 'tensor.beta': data offset 68 is not a multiple of the alignment 32"},
        // data section
        {"offset past the end", [](Bytes& b) { put<uint64_t>(b, info_offset(b, "tensor.gamma"), kOne << 20); },
         "tensor 'tensor.gamma' data ["},
        {"tensors sharing more bytes than the data section holds",
         [](Bytes& b) {
             // 128 values of F16 are 256 bytes, which starting from offset 0 fit the section
             // exactly, so no single tensor runs past the end. Only the sum of 48, 136 and 256
             // shows the excess.
             put<int64_t>(b, info_ne(b, "tensor.gamma", 0), 128);
             put<uint64_t>(b, info_offset(b, "tensor.gamma"), 0);
         },
         "tensors hold 440 bytes of data but the data section has only 256"},
        {"offset wrapping around", [](Bytes& b) { put<uint64_t>(b, info_offset(b, "tensor.gamma"), ~uint64_t(31)); },
         "lies beyond the end of the file"},
    };
    // The offset in the last case is 2^64 - 32, a multiple of 32, so it passes the alignment rule;
    // adding the start of the data section to it would wrap to a small number.
    return cases;
}

// Requires that both results are empty and that there is a single log line which starts with the
// function and path and contains expect.
void expect_open_refused(const std::string& path, const char* expect) {
    LogCapture log;
    const Opened r = open_file(path, false);
    EXPECT_FALSE(r.gguf);
    EXPECT_FALSE(r.ctx);
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string prefix = "gguf_init_from_file: '" + path + "': ";
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(log.lines[0].rfind(prefix, 0), 0u) << log.lines[0];
    EXPECT_NE(log.lines[0].find(expect), std::string::npos) << log.lines[0];
}

void expect_refused(const std::string& path, const Bytes& bytes, const char* expect) {
    write_file(path, bytes);
    expect_open_refused(path, expect);
}

TEST(GgufTest, HostileFilesAreRefusedWithAMeaningfulLine) {
    const Bytes fixture = gguf_write_to_buffer(make_fixture().gguf.get());
    const std::string path = temp_path("hostile");
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.what);
        Bytes bytes = fixture;
        c.patch(bytes);
        // Guards against a patch that changes nothing, which would leave a valid file and a
        // misleading failure further on.
        ASSERT_NE(bytes, fixture);
        expect_refused(path, bytes, c.expect);
    }
    std::remove(path.c_str());
}

TEST(GgufTest, TruncatedDataSectionNamesTheFirstTensorPastTheEnd) {
    const Bytes fixture = gguf_write_to_buffer(make_fixture().gguf.get());
    const std::string path = temp_path("truncated");
    write_file(path, fixture);
    const Opened full = open_file(path, true);
    ASSERT_TRUE(full.gguf);
    const int64_t gamma = gguf_find_tensor(full.gguf.get(), "tensor.gamma");
    const size_t begin = gguf_get_data_offset(full.gguf.get()) + gguf_get_tensor_offset(full.gguf.get(), gamma);
    // Keeps 8 of tensor.gamma's 16 bytes. It is the last tensor in the file, so those before it
    // remain whole and it must be the one named.
    const Bytes cut(fixture.begin(), fixture.begin() + std::ptrdiff_t(begin + 8));
    const std::string expect = "tensor 'tensor.gamma' data [" + std::to_string(begin) + ", " +
                               std::to_string(begin + 16) + ") lies beyond the end of the file (size " +
                               std::to_string(cut.size()) + ")";
    expect_refused(path, cut, expect.c_str());
    std::remove(path.c_str());
}

TEST(GgufTest, PathsThatAreNotRegularFilesAreRefusedAtOnce) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opened
    // it that way before looking at the file type would hang here.
    const test_models::WriterlessFifo fifo(temp_path("fifo"));
    ASSERT_TRUE(fifo.made());
    // path is a std::string because the entries are built at run time and need to own their text;
    // the other two members point at literals.
    const struct {
        const char* what;
        std::string path;
        const char* expect;
    } cases[] = {
        {"missing file", temp_path("absent_dir") + "/x.gguf", "cannot open: No such file or directory"},
        {"FIFO without a writer", fifo.path(), "not a regular file"},
        {"directory", testing::TempDir(), "not a regular file"},
        {"character device", "/dev/null", "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_open_refused(c.path, c.expect);
    }
    EXPECT_FALSE(fifo.released_a_reader());
}

// --- sweeps: refused cleanly or read correctly, never a crash --------------------------------------

// Checks a file the reader accepted: the keys read through their getters, and every tensor's bytes
// in the context are the file's bytes at its offset.
void expect_read_correctly(const Opened& r, const Bytes& bytes) {
    const GgufContext* g = r.gguf.get();
    LogCapture log;
    // The text is thrown away; the call is made for its getters, which would log if an accepted
    // file held a pair they could not read.
    all_kv_text(g);
    EXPECT_TRUE(log.lines.empty());
    Tensor* t = get_first_tensor(r.ctx.get());
    for (int64_t i = 0; i < gguf_get_n_tensors(g); ++i, t = get_next_tensor(r.ctx.get(), t)) {
        ASSERT_TRUE(t);
        EXPECT_EQ(t->name, gguf_get_tensor_name(g, i));
        const size_t begin = gguf_get_data_offset(g) + gguf_get_tensor_offset(g, i);
        const size_t size = gguf_get_tensor_size(g, i);
        ASSERT_EQ(nbytes(t), size);
        // Fatal, because the comparison below would otherwise read past the end of the image.
        ASSERT_LE(begin + size, bytes.size());
        if (size > 0) {
            EXPECT_EQ(std::memcmp(t->data, bytes.data() + begin, size), 0);
        }
    }
    EXPECT_EQ(t, nullptr);
}

// Returns the result so that callers can count what was accepted. Having a return value rules out
// the ASSERT macros here, so the checks are EXPECTs and the missing log line is handled by hand.
Opened expect_refused_or_read(const std::string& path, const Bytes& bytes) {
    write_file(path, bytes);
    LogCapture log;
    Opened r = open_file(path, false);
    if (!r.gguf) {
        EXPECT_FALSE(r.ctx);
        EXPECT_EQ(log.lines.size(), 1u);
        const std::string line = log.lines.empty() ? "" : log.lines[0];
        EXPECT_EQ(line.rfind("gguf_init_from_file: '" + path + "': ", 0), 0u) << line;
        return r;
    }
    EXPECT_TRUE(log.lines.empty());
    expect_read_correctly(r, bytes);
    return r;
}

TEST(GgufTest, TruncationAtEveryByteIsRefusedOrReadCorrectly) {
    const Fixture f = make_fixture();
    const Bytes fixture = gguf_write_to_buffer(f.gguf.get());
    const std::string path = temp_path("sweep");
    size_t accepted = 0;
    // Runs from the empty file to one byte short of the complete image.
    for (size_t n = 0; n < fixture.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes cut(fixture.begin(), fixture.begin() + std::ptrdiff_t(n));
        const Opened r = expect_refused_or_read(path, cut);
        if (!r.gguf) continue;
        ++accepted;
        // A cut that is accepted must still deliver every key, not just the tensors.
        EXPECT_EQ(all_kv_text(r.gguf.get()), all_kv_text(f.gguf.get()));
    }
    // Only cuts into the last block's padding leave every tensor whole.
    EXPECT_EQ(accepted, 16u);
    std::remove(path.c_str());
}

TEST(GgufTest, RandomByteFlipsAreRefusedOrReadCorrectly) {
    const Bytes fixture = gguf_write_to_buffer(make_fixture().gguf.get());
    const std::string path = temp_path("flips");
    // A fixed seed repeats the same rounds on each run, so the round number in a failure's trace
    // is enough to reproduce it.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<size_t> position(0, fixture.size() - 1);
    std::uniform_int_distribution<int> flips(1, 4);
    std::uniform_int_distribution<int> value(1, 255);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        Bytes bytes = fixture;
        // The value XORed in is never 0, so each flip changes its byte, though a second flip at
        // the same position may undo it. An image left unchanged that way is simply accepted.
        for (int k = flips(rng); k > 0; --k) bytes[position(rng)] ^= uint8_t(value(rng));
        accepted += expect_refused_or_read(path, bytes).gguf != nullptr;
        // A fatal failure inside a helper returns only from that helper, so the loop has to check
        // for it and stop itself.
        if (HasFatalFailure()) break;
    }
    // Flips in tensor bytes and values keep a file readable; both outcomes must have been exercised.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 3000);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace tensor
