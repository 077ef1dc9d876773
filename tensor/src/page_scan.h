// Which pages of a mapping the kernel maps large, through its page-map scan (Linux 6.7 on).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tensor {

// Offsets of the whole 2 MiB ranges of [data, data + size) that hold resident pages mapped small;
// data lies on a 2 MiB boundary. Nothing when the kernel cannot tell.
std::optional<std::vector<uint64_t>> small_mapped_ranges(const uint8_t* data, uint64_t size);

}  // namespace tensor
