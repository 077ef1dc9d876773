#include "process_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
constexpr int kLoadingHeap = 128 << 20;  // what loading's tables take, and then some
constexpr int kDefaultTopPad = 128 << 10;

// Grows the heap by kLoadingHeap at once and asks for large pages there.
void reserve_large_page_heap() {
    mallopt(M_TOP_PAD, kLoadingHeap);
    void* first = std::malloc(1 << 20);
    mallopt(M_TOP_PAD, kDefaultTopPad);
    if (!first) return;
    auto* const from = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(first) + kLargePage - 1) /
                                                  kLargePage * kLargePage);
    auto* const top = static_cast<uint8_t*>(sbrk(0));
    if (top > from) madvise(from, size_t(top - from), MADV_HUGEPAGE);
    std::free(first);
}

}  // namespace

// Loading builds the model files' tables, a vocabulary of tens of thousands of strings among
// them, and frees some to build the next. On some virtual machines the first touch of each 4 KiB
// page costs microseconds, which was most of the start-up: the heap grows in large pages instead,
// and freed memory stays with the process. The compute threads allocate from that one heap too:
// a heap of their own would grow by mprotect calls, each of which holds every page fault of the
// process up while the first patch is still faulting its weights in.
void tune_process_heap() {
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    reserve_large_page_heap();
}
