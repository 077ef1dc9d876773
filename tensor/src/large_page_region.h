// Anonymous memory placed for large pages.
#pragma once

#include <cstddef>

namespace tensor {

constexpr size_t kLargePage = size_t(2) << 20;

// An anonymous mapping of `size` bytes with protection `prot`; from a large page up it starts on a
// large-page boundary, so that large pages can back all of it, or a file mapped over it. Null when
// the system has no room.
void* map_on_large_page_boundary(size_t size, int prot);

}  // namespace tensor
