// A whole regular file mapped read-only and shared. Opening the same unchanged file again while a
// mapping of it lives gives that mapping, so the readers of one model file share its pages and page
// tables.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tensor {

class MappedFile : public std::enable_shared_from_this<MappedFile> {
public:
    // The mapping of path, or null with the reason in *reason. An empty file maps to no bytes.
    static std::shared_ptr<const MappedFile> open(const char* path, std::string* reason);

    // Takes over fd, a descriptor of the mapped file (or -1), which lets the cached pages be read again.
    MappedFile(uint8_t* data, uint64_t size, int fd) : data_(data), size_(size), fd_(fd) {}
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    const uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

    // Reads one byte of every page on a thread of its own and returns at once: the first access to
    // a mapped page costs a fault (on some virtual machines several microseconds), which the
    // computation that first reads the weights would otherwise pay page by page. Ranges that the page
    // cache holds in small pages are then read back in large ones. Later calls do nothing.
    void prefault() const;

private:
    uint8_t* data_;
    uint64_t size_;
    int fd_;
    mutable std::once_flag prefaulted_;
};

}  // namespace tensor
