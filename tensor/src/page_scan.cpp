#include "page_scan.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "large_page_region.h"

namespace tensor {

namespace {

// The scan's request and result records, as the kernel's interface lays them out.
struct PageRegion {
    uint64_t start, end, categories;
};

struct ScanRequest {
    uint64_t size, flags, start, end, walk_end, vec, vec_len, max_pages;
    uint64_t category_inverted, category_mask, category_anyof_mask, return_mask;
};

constexpr unsigned long kScan = _IOWR('f', 16, ScanRequest);
constexpr uint64_t kPresent = 1 << 3;
constexpr uint64_t kHuge = 1 << 6;

class PageMap {
public:
    PageMap() : fd_(::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC)) {}
    ~PageMap() {
        if (fd_ >= 0) close(fd_);
    }
    PageMap(const PageMap&) = delete;
    PageMap& operator=(const PageMap&) = delete;

    // How many regions of [start, end) whose pages are present and not mapped huge went into vec,
    // up to its size; -1 when the kernel has no scan. walk_end tells where the kernel stopped.
    long scan(uint64_t start, uint64_t end, std::vector<PageRegion>& vec, uint64_t& walk_end) const {
        ScanRequest request{};
        request.size = sizeof request;
        request.start = start;
        request.end = end;
        request.vec = reinterpret_cast<uintptr_t>(vec.data());
        request.vec_len = vec.size();
        request.category_inverted = kHuge;
        request.category_mask = kPresent | kHuge;
        request.return_mask = kPresent | kHuge;
        const long found = fd_ >= 0 ? ioctl(fd_, kScan, &request) : -1;
        walk_end = request.walk_end;
        return found;
    }

private:
    int fd_;
};

}  // namespace

std::optional<std::vector<uint64_t>> small_mapped_ranges(const uint8_t* data, uint64_t size) {
    const PageMap pagemap;
    const uint64_t base = reinterpret_cast<uintptr_t>(data);
    const uint64_t whole = size / kLargePage * kLargePage;
    std::vector<PageRegion> regions(256);
    std::vector<uint64_t> ranges;
    for (uint64_t at = base; at < base + whole;) {
        uint64_t walk_end = 0;
        const long found = pagemap.scan(at, base + whole, regions, walk_end);
        if (found < 0) return std::nullopt;
        for (long i = 0; i < found; ++i) {
            for (uint64_t r = (regions[i].start - base) / kLargePage * kLargePage; r < regions[i].end - base;
                 r += kLargePage) {
                if (ranges.empty() || ranges.back() < r) ranges.push_back(r);
            }
        }
        if (walk_end <= at) break;
        at = walk_end;
    }
    return ranges;
}

}  // namespace tensor
