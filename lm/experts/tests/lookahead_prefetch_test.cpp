// The look-ahead prefetcher on its own: depth rules, what arm posts and where the worker reads it,
// what take hands out, and its read limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "lookahead_prefetch.h"
#include "moe_test_support.h"

namespace {

using moe_test::Environment;
using moe_test::LogCapture;

struct Read {
    int layer, expert, slot;
    // Lets whole lists of reads be compared, in order, with the expected ones.
    bool operator==(const Read&) const = default;
};

// A prefetcher over bank slots whose reader notes every read.
struct Recorder {
    // The prefetcher is declared last and so destroyed first: its reader uses the mutex and the
    // list, which must outlive it.
    std::mutex mutex;
    std::vector<Read> reads;
    lm::lookahead_expert_prefetch prefetch;

    Recorder(int bank, int n_expert, int last_layer, int depth) {
        prefetch.init(bank, n_expert, last_layer, [this](int layer, int expert, int slot) {
            // The reader runs on the prefetcher's threads, possibly several at once, so the list
            // is only touched under the lock.
            const std::lock_guard lock(mutex);
            reads.push_back({layer, expert, slot});
        });
        prefetch.set_depth(depth);
    }
    std::vector<Read> arm(int layer, const std::vector<int32_t>& ids) {
        prefetch.arm(layer, ids);
        // The reads happen in the background; without this wait the list could be incomplete when
        // it is sorted and returned.
        prefetch.wait_idle();
        const std::lock_guard lock(mutex);
        // Read threads finish in any order.
        std::sort(reads.begin(), reads.end(), [](const Read& a, const Read& b) { return a.slot < b.slot; });
        // Leaves the list empty, so each call returns only the reads it caused itself.
        return std::exchange(reads, {});
    }
};

TEST(LookaheadPrefetch, TheBankMustHoldTwoHalvesAndEightSlots) {
    Environment env{{"LLAMA_MOE_LOOKAHEAD_PREFETCH", std::nullopt}, {"LLAMA_MOE_FATE", std::nullopt},
                    {"LLAMA_MOE_FATE_DEPTH", std::nullopt}};
    LogCapture log;
    // Depth 16 needs 2 * 16 + 8 = 40 slots. With 39 the prefetcher goes off entirely; it does not
    // fall back to a smaller depth.
    Recorder small(39, 128, 3, 16);
    EXPECT_FALSE(small.prefetch.enabled());
    EXPECT_TRUE(log.contains("lookahead-prefetch: off (LLAMA_MOE_LOOKAHEAD_PREFETCH=unset)"));
    EXPECT_TRUE(log.contains("lookahead-prefetch: off, bank 39 too small for depth 16"));
    Recorder enough(40, 128, 3, 16);
    EXPECT_TRUE(log.contains("lookahead-prefetch: on depth=16 reserved=[8,40)"));
    struct Case {
        int depth, want;
    };
    // Negative depths become 0, and 20 is cut to 16, the largest depth 40 slots can hold. The last
    // case leaves depth 5 in force, which the check after the loop relies on.
    for (const Case c : {Case{-3, 0}, Case{0, 0}, Case{20, 16}, Case{5, 5}}) {
        enough.prefetch.set_depth(c.depth);
        EXPECT_EQ(enough.prefetch.depth(), c.want) << c.depth;
    }
    const size_t lines = log.lines.size();
    enough.prefetch.set_depth(5);
    EXPECT_EQ(log.lines.size(), lines) << "the same depth again does nothing";
}

TEST(LookaheadPrefetch, ArmPostsValidDistinctIdsIntoTheLayersParityHalf) {
    // With the read limit unset, only the rules for ids and layers decide what is read.
    Environment env{{"LLAMA_MOE_LOOKAHEAD_PREFETCH", std::nullopt}, {"LLAMA_MOE_PREFETCH_READ", std::nullopt}};
    Recorder r(64, 128, 6, 8);
    // The reserved slots are the last 2 * 8 of 64, from 48: even layers use 48 to 55, odd layers
    // 56 to 63. The second 5 is a duplicate and 130 is not below 128, so both are dropped and 7
    // takes the very next slot, 57.
    EXPECT_EQ(r.arm(3, {5, 5, 130, 7}), (std::vector<Read>{{3, 5, 56}, {3, 7, 57}}));
    EXPECT_EQ(r.arm(4, {9}), (std::vector<Read>{{4, 9, 48}}));
    // Layer 0 and layers past the last one, here 6, are refused, and neither counter below moves
    // for them.
    EXPECT_TRUE(r.arm(0, {1}).empty());
    EXPECT_TRUE(r.arm(7, {1}).empty());
    // One count per accepted request, whereas reads counts experts: two for layer 3 and one for
    // layer 4.
    EXPECT_EQ(r.prefetch.stats.armed.load(), 2u);
    EXPECT_EQ(r.prefetch.stats.reads.load(), 3u);
}

TEST(LookaheadPrefetch, TakeHandsOutOnlyTheRequestedLayersResult) {
    Environment env{{"LLAMA_MOE_LOOKAHEAD_PREFETCH", std::nullopt}, {"LLAMA_MOE_PREFETCH_READ", std::nullopt}};
    Recorder r(64, 128, 6, 8);
    std::vector<lm::lookahead_expert_prefetch::hit> hits;
    r.arm(6, {11, 12});
    // Layers 4 and 6 share the even half, so the slots hold experts of the wrong layer for this
    // caller. Nothing is handed out, and the result is dropped as well.
    r.prefetch.take(4, hits);
    EXPECT_TRUE(hits.empty());
    r.prefetch.take(6, hits);
    EXPECT_TRUE(hits.empty()) << "the mismatched take discarded the result";
    r.arm(6, {11, 12});
    r.prefetch.take(6, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].expert, 12);
    EXPECT_EQ(hits[1].slot, 49);
    r.prefetch.set_into_window(true);
    // In this mode the reader gets -1 instead of a bank slot, so there is no slot that take could
    // hand out.
    EXPECT_EQ(r.arm(2, {3}), (std::vector<Read>{{2, 3, -1}}));
    hits.clear();
    r.prefetch.take(2, hits);
    EXPECT_TRUE(hits.empty());
}

TEST(LookaheadPrefetch, ANewRequestMakesTheFinishedResultOfItsLayerStale) {
    Environment env{{"LLAMA_MOE_LOOKAHEAD_PREFETCH", std::nullopt}, {"LLAMA_MOE_PREFETCH_READ", std::nullopt}};
    Recorder r(64, 128, 6, 8);
    // Leaves a finished result for expert 5 behind, which the first round, asking for 7, has to
    // make stale.
    r.arm(3, {5});
    std::vector<lm::lookahead_expert_prefetch::hit> hits;
    for (int round = 0; round < 200; ++round) {
        // Calls the prefetcher directly because Recorder::arm waits for the reads and would close
        // the window under test. Alternating 7 and 5 makes each round's old result recognizable.
        r.prefetch.arm(3, {round % 2 == 0 ? 7 : 5});
        hits.clear();
        // Taken before the worker starts or while it reads: the slots are being rewritten.
        r.prefetch.take(3, hits);
        // No hits is a valid outcome when the reads are not done; what must not appear is the
        // expert of the round before.
        for (const auto& h : hits) EXPECT_EQ(h.expert, round % 2 == 0 ? 7 : 5) << round;
        // Lets the round finish, so the next one again starts with a completed result to
        // invalidate.
        r.prefetch.wait_idle();
    }
}

TEST(LookaheadPrefetch, TheReadLimitCutsOrCountsPredictions) {
    Environment env{{"LLAMA_MOE_LOOKAHEAD_PREFETCH", "1"}, {"LLAMA_MOE_LOOKAHEAD_PREFETCH_DEPTH", "8"},
                    {"LLAMA_MOE_PREFETCH_READ", "3"}};
    Recorder three(64, 128, 6, 8);
    EXPECT_EQ(three.arm(1, {9, 8, 7, 6, 5}).size(), 3u);
    // Changed before the second Recorder is built, so that its request is under a limit of 0.
    setenv("LLAMA_MOE_PREFETCH_READ", "0", 1);
    Recorder none(64, 128, 6, 8);
    EXPECT_TRUE(none.arm(1, {9, 8}).empty());
    // Two ids count as one prediction: the counter goes by request. With nothing to read the
    // request is not armed.
    EXPECT_EQ(none.prefetch.stats.predicted.load(), 1u);
    EXPECT_EQ(none.prefetch.stats.armed.load(), 0u);
}

}  // namespace
