#include "tensor/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "large_page_region.h"
#include "page_scan.h"
#include "tensor/regular_file.h"

namespace tensor {

namespace {

constexpr uint64_t kPage = 4096;
// Smaller files are left in whatever pages the cache holds them: they are not worth a disk read.
constexpr uint64_t kSmallestReread = 16 * kLargePage;

// What tells an unchanged file apart: a file rewritten in place or replaced gets a new mapping.
using FileKey = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t>;

FileKey key_of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
}

std::mutex& registry_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<FileKey, std::weak_ptr<const MappedFile>>& registry() {
    static auto* files = new std::map<FileKey, std::weak_ptr<const MappedFile>>();
    return *files;
}

// The file from a large-page boundary on, so that wherever the page cache holds a file range in a
// large page (read in under this advice, or written in large pieces), one page-table entry maps it:
// a step streams every weight, and each small page would cost its own fault and translation.
uint8_t* map_file_on_large_page_boundary(int fd, uint64_t size) {
    void* region = map_on_large_page_boundary(size, PROT_NONE);
    if (!region) return nullptr;
    if (mmap(region, size, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
        munmap(region, size);
        return nullptr;
    }
    madvise(region, size, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(region);
}

// Large pages mapped from the file in this process, from the mapping's own entry of /proc/self/smaps;
// nothing when that cannot be read.
std::optional<uint64_t> large_page_bytes_mapped(const uint8_t* data) {
    char start[32];
    std::snprintf(start, sizeof start, "%lx-", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)));
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind(start, 0) == 0) {
            inside = true;
        } else if (inside && line.rfind("FilePmdMapped:", 0) == 0) {
            return std::strtoull(line.c_str() + 14, nullptr, 10) * 1024;
        }
    }
    return std::nullopt;
}

void touch(const uint8_t* page) {
    volatile uint8_t sink = *page;
    (void)sink;
}

// Drops a 2 MiB range from the page cache and faults it back through the mapping.
void reread_range(int fd, const uint8_t* data, uint64_t at) {
    madvise(const_cast<uint8_t*>(data) + at, kLargePage, MADV_DONTNEED);
    posix_fadvise(fd, off_t(at), off_t(kLargePage), POSIX_FADV_DONTNEED);
    touch(data + at);
}

// The resident sample pages, each read once through the mapping.
std::vector<uint8_t*> touch_resident_samples(uint8_t* data, uint64_t size) {
    constexpr int kSamples = 4;
    std::vector<uint8_t*> pages;
    for (int k = 1; k <= kSamples; ++k) {
        uint8_t* page = data + size * uint64_t(k) / (kSamples + 1) / kLargePage * kLargePage;
        unsigned char resident = 0;
        if (mincore(page, kPage, &resident) != 0 || (resident & 1) == 0) continue;
        touch(page);
        pages.push_back(page);
    }
    return pages;
}

// A file written in place (a download, a cached model) sits in the page cache in small pages, and
// the kernel cannot merge them: every step would then pay a translation per 4 KiB of weights, which
// slows the memory-bound steps by up to half with few threads. When the resident sample pages all
// map small, one 2 MiB range is dropped and read back first: only when it comes back in a large page
// (the kernel and file system can do it) is the whole file's cache dropped, so that the faults read
// it back in large pages. Elsewhere every run would read the file from disk again for nothing.
void prefer_large_cached_pages(int fd, uint8_t* data, uint64_t size) {
    if (size < kSmallestReread) return;
    const std::vector<uint8_t*> pages = touch_resident_samples(data, size);
    if (pages.empty() || large_page_bytes_mapped(data) != uint64_t(0)) return;
    reread_range(fd, data, uint64_t(pages.front() - data));
    if (large_page_bytes_mapped(data).value_or(0) == 0) return;
    madvise(data, size, MADV_DONTNEED);
    posix_fadvise(fd, 0, off_t(size), POSIX_FADV_DONTNEED);
}

// Once every page is mapped: ranges that the page cache still holds in small pages (read in by
// plain reads, or where no large page was free) are read back in large pages, so that later runs
// fault them in 2 MiB at a time. The first range is a probe: when it comes back small, the others
// would too, and each run would read them from disk for nothing.
void reread_small_ranges(int fd, const uint8_t* data, uint64_t size) {
    if (fd < 0 || size < kSmallestReread) return;
    const std::optional<std::vector<uint64_t>> ranges = small_mapped_ranges(data, size);
    if (!ranges || ranges->empty() || large_page_bytes_mapped(data).value_or(0) == 0) return;
    reread_range(fd, data, ranges->front());
    const std::optional<std::vector<uint64_t>> probe = small_mapped_ranges(data + ranges->front(), kLargePage);
    if (!probe || !probe->empty()) return;
    for (size_t i = 1; i < ranges->size(); ++i) reread_range(fd, data, (*ranges)[i]);
}

std::shared_ptr<const MappedFile> map_descriptor(int fd, uint64_t size, std::string* reason) {
    if (size == 0) return std::make_shared<const MappedFile>(nullptr, 0, -1);
    uint8_t* data = map_file_on_large_page_boundary(fd, size);
    if (!data) {
        if (reason) *reason = std::string("cannot map: ") + std::strerror(errno);
        return nullptr;
    }
    prefer_large_cached_pages(fd, data, size);
    return std::make_shared<const MappedFile>(data, size, fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::open(const char* path, std::string* reason) {
    const int fd = open_regular_file(path, reason);
    if (fd < 0) return nullptr;
    struct stat st {};
    std::shared_ptr<const MappedFile> file;
    if (fstat(fd, &st) != 0) {
        if (reason) *reason = std::string("cannot stat: ") + std::strerror(errno);
    } else {
        std::lock_guard<std::mutex> lock(registry_mutex());
        std::erase_if(registry(), [](const auto& entry) { return entry.second.expired(); });
        std::weak_ptr<const MappedFile>& slot = registry()[key_of(st)];
        file = slot.lock();
        if (!file) file = map_descriptor(fd, uint64_t(st.st_size), reason);
        if (file) slot = file;
    }
    close(fd);
    return file;
}

MappedFile::~MappedFile() {
    if (data_) munmap(data_, size_);
    if (fd_ >= 0) close(fd_);
}

void MappedFile::prefault() const {
    std::call_once(prefaulted_, [this] {
        if (size_ == 0) return;
        // The thread holds the mapping, so it stays valid until every page has been read. Without
        // room for the thread the pages fault in on first use instead.
        try {
            std::thread([file = shared_from_this()] {
                volatile uint8_t sink = 0;
                for (uint64_t at = 0; at < file->size(); at += kPage) sink = sink + file->data()[at];
                reread_small_ranges(file->fd_, file->data(), file->size());
            }).detach();
        } catch (const std::system_error&) {
        }
    });
}

}  // namespace tensor
