// Expert reads through the preadv seam: partial results and interruptions resume at the exact
// byte, the end of the file fails with the offset reached, installs run in waves of 256 and the
// first failure ends them; the process-wide switches of the reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model.h"
#include "moe_runtime_env.h"
#include "moe_runtime_impl.h"
#include "moe_test_support.h"
#include "preadv_seam.h"

namespace {

using moe_test::ModelPtr;
using Impl = lm::moe_slot_runtime::impl;

// GoogleTest takes ownership of the environment and deletes it. Registering it in a
// namespace-scope initializer puts it in place before the tests run, so its teardown comes once,
// after the last test.
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new test_models::FixtureCleanup);

// A file of 64 numbered bytes read at most 7 bytes a call, each call interrupted once first.
std::string file_bytes() {
    std::string bytes(64, '\0');
    // The values run from 'A' to 'r' and repeat after 50 bytes: byte 49 is 'r', byte 50 is 'A'
    // again. In a span shorter than 50 all bytes differ, so a resume at a wrong offset shows up in
    // the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('A' + i % 50);
    return bytes;
}
// Shared by both replacement readers and atomic because installs may read from several threads.
// Seam sets it back to 0.
std::atomic<int> calls{0};
// The number of the call, counted from 1, that counted_reads fails. -1 is never reached, so it
// means no failure.
std::atomic<int> fail_at{-1};

// Even counts fail with EINTR before any byte moves, odd counts deliver. The descriptor is
// ignored, so callers can pass -1.
ssize_t short_reads(int, const iovec* iov, int n, off_t offset) {
    static const std::string file = file_bytes();
    if (calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    size_t done = 0;
    for (int i = 0; i < n && done < 7; ++i) {
        // The smallest of the room in this buffer, what is left of the 7 bytes and what is left of
        // the file. The inner min keeps the unsigned subtraction from wrapping: at offset 60 it
        // leaves 4 bytes, at 64 it leaves 0, and the call then returns 0 as at the end of a file.
        const size_t take = std::min({iov[i].iov_len, size_t(7) - done, file.size() - std::min(file.size(), size_t(offset) + done)});
        std::memcpy(iov[i].iov_base, file.data() + offset + done, take);
        done += take;
        // A buffer that was not filled must end the call, since filling the next one would leave a
        // hole in the data.
        if (take < iov[i].iov_len) break;
    }
    return ssize_t(done);
}

// Reports every request as complete without touching the buffers. The atomic increment gives each
// call its own number, so exactly one call meets a given fail_at, whichever thread makes it.
ssize_t counted_reads(int, const iovec* iov, int n, off_t) {
    if (++calls == fail_at) {
        errno = EIO;
        return -1;
    }
    size_t total = 0;
    for (int i = 0; i < n; ++i) total += iov[i].iov_len;
    return ssize_t(total);
}

// Puts a replacement reader in place for one scope; the destructor passes nullptr so that later
// tests do not run through it. fail_at is not reset here, so a test that sets it must restore it.
struct Seam {
    explicit Seam(lm::PreadvFunction f) {
        calls = 0;
        lm::set_preadv_function(f);
    }
    ~Seam() { lm::set_preadv_function(nullptr); }
};

// The model is declared before impl because members are built in that order and impl is
// constructed from *model.model. It also outlives impl on destruction.
struct Runtime {
    ModelPtr model;
    Impl impl;
    Runtime()
        : model(test_models::moe_fixture_dir("tiny") + "/moe.gguf",
                (test_models::moe_fixture_dir("tiny") + "/moe-experts").c_str(), 4, 0),
          impl(*model.model) {}
};

// Bytes of one expert's slices of every family.
uint64_t slice_bytes(const Impl::layer_state& ls) {
    uint64_t sum = 0;
    // This sum is what reading one expert should add to read_bytes.
    for (const Impl::binding& b : ls.bank.bindings) sum += b.entry->bytes_per_expert;
    return sum;
}


TEST(ExpertReads, ShortAndInterruptedReadsResumeAtTheExactByte) {
    Runtime r;
    Seam seam(short_reads);
    char a[4], b[10], c[6];
    const iovec iov[] = {{a, sizeof a}, {b, sizeof b}, {c, sizeof c}};
    // Starting at offset 30, the first delivery fills a and 3 bytes of b, the second the other 7
    // bytes of b, the third all 6 of c. Both kinds of resume are covered: inside a buffer and at
    // the start of one.
    r.impl.readv_span(-1, 30, iov, 3);
    const std::string want = file_bytes().substr(30, 20);
    EXPECT_EQ(std::string(a, 4) + std::string(b, 10) + std::string(c, 6), want);
    EXPECT_EQ(r.impl.readv_bytes.load(), 20u);
    // Twenty bytes at 7 a call need at least three deliveries, yet the counter is expected to be
    // 1: it counts spans, not calls of the seam.
    EXPECT_EQ(r.impl.readv_calls.load(), 1u);
    char tail[20];
    const iovec past_end[] = {{tail, sizeof tail}};
    // From offset 50 two deliveries of 7 reach 64, where the next returns 0. The message must name
    // 64, the offset reached, and not 50, where the span began.
    EXPECT_EQ(moe_test::message_of([&] { r.impl.readv_span(-1, 50, past_end, 1); }), "failed to read MoE experts at offset 64");
}

TEST(ExpertReads, WavesOf256EndAtTheFirstFailingWave) {
    Runtime r;
    Seam seam(counted_reads);
    std::vector<Impl::pending_install> list;
    // The 600 entries repeat 8 experts over 4 slots. Repeats are not merged: the result is
    // expected to count 600 experts and their bytes.
    for (int i = 0; i < 600; ++i) list.push_back({i % 8, i % 4});
    const Impl::install_result all = r.impl.install_pending(r.impl.layers[0], list, false);
    EXPECT_EQ(all.experts, 600);
    EXPECT_EQ(all.nth, lm::moe_ssd_io_threads());
    EXPECT_EQ(all.bytes, 600 * r.impl.layers[0].expert_bytes);
    // Without this reset the count would carry on from the first install and never meet 300.
    calls = 0;
    fail_at = 300;
    // Call 300 falls in the second wave, calls 257 to 512. Entry 299, counted from zero, is for
    // expert 299 % 8 = 3, hence the offset of three strides past the base.
    EXPECT_EQ(moe_test::message_of([&] { r.impl.install_pending(r.impl.layers[0], list, false); }),
              "failed to read MoE experts at offset " + std::to_string(r.impl.layers[0].bank.base + 3 * r.impl.layers[0].bank.stride));
    // The failing wave still runs to its end, 2 * 256 = 512 calls, and the remaining 88 entries
    // are never started.
    EXPECT_EQ(calls.load(), 512);
    fail_at = -1;
}

TEST(ExpertReads, OneExpertIsOneSpanInAscendingFileOrder) {
    Runtime r;
    const Impl::layer_state& ls = r.impl.layers[1];
    ASSERT_TRUE(ls.bank.packed);
    // No Seam here: this goes through the real read, taking expert 5 into slot 3.
    r.impl.read_expert_directv(ls, 5, 3, false);
    const int fd = ::open(ls.bank.file.c_str(), O_RDONLY);
    for (size_t j : ls.bank.order) {
        const Impl::binding& b = ls.bank.bindings[j];
        std::vector<char> want(b.entry->bytes_per_expert);
        ASSERT_EQ(::pread(fd, want.data(), want.size(), off_t(b.entry->repacked_offset + 5 * b.entry->expert_stride)),
                  ssize_t(want.size()));
        // In the file experts lie expert_stride apart, but in the tensor slots follow each other
        // at bytes_per_expert, so slot 3 starts at three slice lengths.
        EXPECT_EQ(0, std::memcmp(static_cast<char*>(b.tensor->data) + 3 * want.size(), want.data(), want.size()));
    }
    ::close(fd);
    EXPECT_EQ(r.impl.readv_calls.load(), 1u);
    // Only the slices are counted; bytes between them in the file would not be part of this sum.
    EXPECT_EQ(r.impl.read_bytes.load(), slice_bytes(ls));
}

class ReadSwitches : public ::testing::Test {
protected:
    // The threadsafe style runs the test binary again for each child. A plain fork would inherit
    // switch values that an earlier test in this process had already caused to be read.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ReadSwitches, ThreadCountAndPageCacheModeAreReadOncePerProcess) {
    struct Case {
        const char* threads;
        int want_threads;
        const char* nocache;
        int want_nocache;
    };
    // A thread count of 64 is accepted, while 0, 65 and text that is no number fall back to 4. For
    // the second switch "00" gives 1 and "0" gives 0, so the value is compared as text and not as
    // a number.
    for (const Case& c : {Case{"0", 4, "00", 1}, Case{"65", 4, "0", 0}, Case{"x", 4, "auto", -1}, Case{"64", 64, "", 0}}) {
        // The child sets both variables before the first query, then changes them and asks again:
        // the first answers must stay. _Exit leaves without running destructors or exit handlers,
        // so the exit code carries just the result.
        EXPECT_EXIT(
            {
                setenv("LLAMA_MOE_IO_THREADS", c.threads, 1);
                setenv("LLAMA_MOE_F_NOCACHE", c.nocache, 1);
                const bool first = lm::moe_ssd_io_threads() == c.want_threads && lm::nocache_mode() == c.want_nocache;
                setenv("LLAMA_MOE_IO_THREADS", "2", 1);
                setenv("LLAMA_MOE_F_NOCACHE", "1", 1);
                const bool kept = lm::moe_ssd_io_threads() == c.want_threads && lm::nocache_mode() == c.want_nocache;
                std::_Exit(first && kept ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.threads << " / " << c.nocache;
    }
}

TEST_F(ReadSwitches, SkipModeReadsNothingButCountsEveryExpert) {
    // The variable is set before Runtime is built, so it is in place whenever the switch is first
    // read. Slot 0 starts at the tensor's first byte, so the 0x5a mark would be overwritten by a
    // real read. The expert is counted in reads, but no bytes and no calls are.
    EXPECT_EXIT(
        {
            setenv("LLAMA_MOE_SKIP_READ", "1", 1);
            Runtime r;
            const Impl::binding& b = r.impl.layers[0].bank.bindings[0];
            std::memset(b.tensor->data, 0x5a, 16);
            r.impl.read_expert_directv(r.impl.layers[0], 2, 0, false);
            const bool untouched = static_cast<unsigned char*>(b.tensor->data)[0] == 0x5a;
            std::_Exit(untouched && r.impl.reads == 1 && r.impl.read_bytes == 0 && r.impl.readv_calls == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The dummy mode also leaves the slot alone but counts the full slice bytes. It needs a child
    // of its own, as the switch set above must not be in force here.
    EXPECT_EXIT(
        {
            setenv("LLAMA_MOE_DUMMY_READ", "1", 1);
            Runtime r;
            const Impl::binding& b = r.impl.layers[0].bank.bindings[0];
            std::memset(b.tensor->data, 0x5a, 16);
            r.impl.read_expert_directv(r.impl.layers[0], 2, 0, false);
            const bool untouched = static_cast<unsigned char*>(b.tensor->data)[0] == 0x5a;
            std::_Exit(untouched && r.impl.read_bytes == slice_bytes(r.impl.layers[0]) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
