/*
 * Maps anonymous memory, over-reserving by one large page when the size reaches kLargePage and
 * unmapping what lies outside the aligned part.
 */
#include "large_page_region.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tensor {

void* map_on_large_page_boundary(size_t size, int prot) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size = (size + page - 1) / page * page;
    if (size < kLargePage) {
        void* base = mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return base == MAP_FAILED ? nullptr : base;
    }
    void* raw = mmap(nullptr, size + kLargePage, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto* const start = static_cast<uint8_t*>(raw);
    auto* const aligned =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kLargePage - 1) / kLargePage * kLargePage);
    // For 4 MiB mapped from address 3 MiB, the reservation ends at 9 MiB; 4 to 8 MiB is kept and 1
    // MiB is released on each side.
    if (aligned > start) munmap(start, size_t(aligned - start));
    const size_t tail = size_t(start + size + kLargePage - (aligned + size));
    if (tail > 0) munmap(aligned + size, tail);
    return aligned;
}

}  // namespace tensor
