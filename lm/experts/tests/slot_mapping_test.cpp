// The slot runtime's mapping driven directly with hand-made id tensors: least recently used
// eviction with the needed set, ids out of range, the unique-experts limit, deferred positions and
// reserved slots, and maps that hold no expert whose read failed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "model.h"
#include "moe_slot_runtime.h"
#include "moe_test_support.h"

namespace {

using moe_test::Environment;
using moe_test::ModelPtr;
using test_models::moe_fixture_dir;

const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

using Rows = std::initializer_list<std::initializer_list<int32_t>>;

// Borrows the runtime, which must outlive it. Each call goes straight into process(), so a test
// sees the slots and the exceptions with no graph in between.
struct Mapper {
    lm::moe_slot_runtime& runtime;

    // The slot ids of the rows' expert ids for layer il.
    std::vector<int32_t> operator()(int il, Rows rows) {
        // The tensors' data lives in this 64 KiB context too, so ids can be filled and out read
        // directly through their data pointers.
        tensor::Context* ctx = tensor::init({1 << 16, nullptr, false});
        // The width comes from the first row, so rows must not be empty and every row needs as
        // many ids as the first; a longer one would be copied past the end of ids.
        const int64_t k = int64_t(rows.begin()->size());
        tensor::Tensor* ids = tensor::new_tensor_2d(ctx, tensor::Type::I32, k, int64_t(rows.size()));
        tensor::Tensor* out = tensor::new_tensor_2d(ctx, tensor::Type::I32, k, int64_t(rows.size()));
        auto* p = static_cast<int32_t*>(ids->data);
        for (const auto& row : rows) p = std::copy(row.begin(), row.end(), p);
        std::vector<int32_t> slots;
        // process() throws on refused input, which several tests expect; the context is freed on
        // that path too, and the exception goes on unchanged for message_of to read.
        try {
            runtime.process(il, ids, out, nullptr);
            slots.assign(static_cast<int32_t*>(out->data), static_cast<int32_t*>(out->data) + k * int64_t(rows.size()));
        } catch (...) {
            tensor::free(ctx);
            throw;
        }
        tensor::free(ctx);
        return slots;
    }

    // A deferred position counts only once process_deferred has read it, so tests can compare this
    // value before and after the trigger.
    int64_t reads() const { return runtime.counters_snapshot().misses; }
};

std::string tiny() { return moe_fixture_dir("tiny"); }

struct Streamed {
    ModelPtr model;
    explicit Streamed(int32_t bank) : model(tiny() + "/moe.gguf", (tiny() + "/moe-experts").c_str(), bank, 0) {}
};


using V = std::vector<int32_t>;

// A runtime over the tiny set with a bank of 4, constructed under the given switches.
struct Mapping {
    // Member order matters: the switches are set before the model loads and the runtime is built,
    // and the runtime goes away before the model it refers to.
    Environment env;
    Streamed streamed{4};
    lm::moe_slot_runtime rt{*streamed.model.model};
    Mapper map{rt};
    explicit Mapping(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) : env(values) {}
};


TEST(SlotMapping, EvictsTheLeastRecentlyUsedExpertThatTheUbatchDoesNotNeed) {
    Mapping m{{"LLAMA_MOE_DECODE_WINDOW", "4"}};
    Mapper& map = m.map;
    EXPECT_EQ(map(0, {{0, 1}}), (V{0, 1}));
    EXPECT_EQ(map(0, {{2, 3}}), (V{2, 3}));
    // Experts 0 and 1 are the oldest, so 4 and 5 take their slots; the slots now hold 4, 5, 2, 3.
    EXPECT_EQ(map(0, {{4, 5}}), (V{0, 1}));
    EXPECT_EQ(map(0, {{2, 0}}), (V{2, 3}));  // 2 is oldest but needed: 3 goes
    EXPECT_EQ(map(0, {{0, 0}}), (V{3, 3}));  // a second occurrence is a hit
    // Reads per call: 2 + 2 + 2 + 1 + 0. Only expert 0 was missing in the fourth call, and nothing
    // in the fifth.
    EXPECT_EQ(map.reads(), 7);
}

TEST(SlotMapping, IdsOutOfRangeFailBeforeAnySlotIsTaken) {
    Mapping m{{"LLAMA_MOE_DECODE_WINDOW", "4"}};
    Mapper& map = m.map;
    // Each list pairs one bad id with the valid id 0, so a check made while slots are being handed
    // out could leave expert 0 mapped.
    for (Rows rows : {Rows{{0, 8}}, Rows{{-1, 0}}}) {
        EXPECT_EQ(moe_test::message_of([&] { map(0, rows); }), "MoE expert id is out of range");
    }
    // If a failed call had mapped expert 0 to slot 0, this would give 1, 0 and a single read.
    EXPECT_EQ(map(0, {{1, 0}}), (V{0, 1}));
    EXPECT_EQ(map.reads(), 2);
    // Types and shapes agree here and the ids are valid, so it is the layer index that is refused.
    EXPECT_EQ(moe_test::message_of([&] { map(5, {{0, 1}}); }),
              "invalid MoE slot map tensors at layer 5 type=i32/i32 shape=2x1 vs 2x1");
}

TEST(SlotMapping, MoreUniqueExpertsThanSlotsFailAndLeaveNoExpertUnread) {
    Mapping m{};
    Mapper& map = m.map;
    // Six different experts against four slots.
    EXPECT_EQ(moe_test::message_of([&] { map(1, {{0, 1}, {2, 3}, {4, 5}}); }),
              "layer 1 requires more than 4 unique experts in one graph; reduce ubatch or increase --moe-slot-bank");
    // Taken after the failure, so whatever the failed call counted does not matter. All four reads
    // must then happen: an expert left mapped by that call would pass as a hit without its data.
    const int64_t before = map.reads();
    EXPECT_EQ(map(1, {{0, 1}, {2, 3}}), (V{0, 1, 2, 3}));
    EXPECT_EQ(map.reads() - before, 4);
}

TEST(SlotMapping, DeferredPositionsAreReadByTheTrigger) {
    Mapping m{{"LLAMA_MOE_DECODE_WINDOW", "3"}, {"LLAMA_MOE_MATMUL_SPLIT", "1"}};
    Mapper& map = m.map;
    lm::moe_slot_runtime& rt = m.rt;
    // Both experts get a slot at once, but only the first is read; the read of 6 waits for
    // process_deferred.
    EXPECT_EQ(map(0, {{5, 6}}), (V{0, 1}));
    EXPECT_EQ(map.reads(), 1);
    rt.process_deferred(0);
    EXPECT_EQ(map.reads(), 2);
    EXPECT_EQ(map(0, {{6, 5}}), (V{1, 0}));
    EXPECT_EQ(map.reads(), 2);
}

TEST(SlotMapping, ReservedSlotsSurviveAPathSwitch) {
    Mapping m{{"LLAMA_MOE_DECODE_WINDOW", "3"}, {"LLAMA_MOE_MATMUL_SPLIT", "1"}};
    Mapper& map = m.map;
    lm::moe_slot_runtime& rt = m.rt;
    EXPECT_EQ(map(0, {{5, 6}}), (V{0, 1}));
    map(1, {{0, 1}, {2, 3}});  // the bank path
    map(1, {{0, 1}});          // back to the windows: every layer's maps are emptied
    // Still reads expert 6 into slot 1, although the switch emptied the maps: the pending list
    // keeps that slot reserved.
    rt.process_deferred(0);
    // Counted from after the trigger, so the read of 6 is left out. The one read expected below is
    // that of 5, whose mapping the switch dropped, while 6 is found in slot 1.
    const int64_t before = map.reads();
    EXPECT_EQ(map(0, {{6, 5}}), (V{1, 0}));  // 5 is deferred again
    rt.process_deferred(0);
    EXPECT_EQ(map.reads() - before, 1);
}

TEST(SlotMapping, AnUnreadDeferredListFreesItsSlotsAtTheNextMapping) {
    Mapping m{{"LLAMA_MOE_DECODE_WINDOW", "3"}, {"LLAMA_MOE_MATMUL_SPLIT", "1"}};
    Mapper& map = m.map;
    // Every step takes two slots of a window of 3 and leaves one unread. If those stayed reserved,
    // two would be held after the second step and the third could not find the two it needs.
    for (Rows rows : {Rows{{0, 1}}, Rows{{2, 3}}, Rows{{4, 5}}, Rows{{6, 7}}}) {
        EXPECT_EQ(moe_test::message_of([&] { map(0, rows); }), "");
    }
}

// The expert files of a copy of the tiny set, emptied and filled again in place.
class ExpertFiles {
public:
    // Keeps the bytes of every file except the .json ones in memory for restore(). The copy throws
    // if a file of the same name is already in dir.
    explicit ExpertFiles(const std::string& dir) : dir_(dir) {
        std::filesystem::copy(tiny(), dir_, std::filesystem::copy_options::recursive);
        for (const auto& e : std::filesystem::directory_iterator(dir_ + "/moe-experts")) {
            if (e.path().extension() == ".json") continue;
            std::ifstream in(e.path(), std::ios::binary);
            files_.push_back({e.path().string(), {std::istreambuf_iterator<char>(in), {}}});
        }
    }
    ~ExpertFiles() { std::filesystem::remove_all(dir_); }
    void truncate() {
        // Resizing keeps the same file rather than replacing it, so a descriptor that is already
        // open sees the shorter length, and later the restored bytes.
        for (const auto& [path, bytes] : files_) std::filesystem::resize_file(path, bytes.size() / 3);
    }
    void restore() {
        for (const auto& [path, bytes] : files_) std::ofstream(path, std::ios::binary) << bytes;
    }

private:
    std::string dir_;
    std::vector<std::pair<std::string, std::string>> files_;
};

TEST(SlotMapping, ADecodeAfterAFailedReadComputesTheResidentLogits) {
    Environment env{{"LLAMA_MOE_DECODE_WINDOW", "2"}};
    const std::string dir = tiny() + "-truncated";
    // Declared before the models, so the directory is removed only after both have been destroyed.
    ExpertFiles files(dir);
    ModelPtr resident(dir + "/moe.gguf", nullptr, 0, 0);
    ModelPtr streamed(dir + "/moe.gguf", (dir + "/moe-experts").c_str(), 8, 0);
    ASSERT_NE(streamed.model, nullptr);
    lm::Context* want = moe_test::new_context(resident.model, 8, 1);
    lm::Context* got = moe_test::new_context(streamed.model, 8, 1);
    const std::vector<lm::Token> tokens = moe_test::some_tokens(30);
    ASSERT_EQ(moe_test::decode_tokens(want, {tokens.begin(), tokens.begin() + 4}, 0), 0);
    ASSERT_EQ(moe_test::decode_tokens(got, {tokens.begin(), tokens.begin() + 4}, 0), 0);
    files.truncate();
    int pos = 4;
    // The resident context decodes a token only after the streamed one managed it, so both stand
    // at pos when a read fails. The failed decode leaves the key/value memory unchanged, and the
    // same position can be tried again.
    while (pos < 30 && moe_test::decode_tokens(got, {tokens[size_t(pos)]}, pos) == 0) {
        ASSERT_EQ(moe_test::decode_tokens(want, {tokens[size_t(pos)]}, pos), 0);
        ++pos;
    }
    // Without a failed step the rest of the test would prove nothing.
    ASSERT_LT(pos, 30) << "no step missed an expert";
    files.restore();
    for (; pos < 30; ++pos) {
        ASSERT_EQ(moe_test::decode_tokens(want, {tokens[size_t(pos)]}, pos), 0);
        // The first pass repeats the step that failed. An expert wrongly kept as mapped after its
        // failed read would show up as different logits.
        ASSERT_EQ(moe_test::decode_tokens(got, {tokens[size_t(pos)]}, pos), 0);
        const size_t n = size_t(lm::model_n_rows(streamed.model));
        EXPECT_EQ(0, std::memcmp(lm::get_logits(want), lm::get_logits(got), n * sizeof(float))) << "position " << pos;
    }
    lm::free(want);
    lm::free(got);
}

}  // namespace
