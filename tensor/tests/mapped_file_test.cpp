/*
 * Tests read-only file mappings from opening to use as tensor memory. Each file case writes its
 * own temporary file, opens it through MappedFile and removes it at the end. The cases cover
 * sharing between readers, the descriptor behind a mapping, empty and refused files, and tensors
 * placed inside mapped bytes. One case uses anonymous memory instead, to check which 2 MiB ranges
 * are reported as mapped in small pages.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tensor/backend.h"
#include "tensor/log.h"
#include "tensor/mapped_file.h"
#include "tensor/tensor.h"
#include "page_scan.h"

namespace {

using namespace tensor;

std::string write_file(const std::string& name, const std::string& bytes) {
    // The process id keeps test processes running at the same time from writing to each other's
    // files.
    const std::string path = testing::TempDir() + "mapped_file_test_" + std::to_string(getpid()) + "_" + name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(MappedFile, ReadersOfOneUnchangedFileShareItsMapping) {
    const std::string path = write_file("shared", "GGUF and more bytes");
    std::string reason;
    const auto a = MappedFile::open(path.c_str(), &reason);
    ASSERT_NE(a, nullptr) << reason;
    ASSERT_EQ(a->size(), 19u);
    EXPECT_EQ(std::memcmp(a->data(), "GGUF and more bytes", 19), 0);
    EXPECT_EQ(MappedFile::open(path.c_str(), &reason), a);

    // A file rewritten since is another file.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    // Only the modification time moved, by five seconds; path, size and bytes are the same. That
    // alone must give a new mapping.
    const auto b = MappedFile::open(path.c_str(), &reason);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    // The older mapping must stay usable while a newer one of the same path exists.
    a->prefault();
    std::filesystem::remove(path);
}

// The mapping keeps a descriptor of its file; a program it starts must not inherit it.
TEST(MappedFile, ItsDescriptorClosesInPrograms) {
    const std::string path = write_file("descriptor", "GGUF");
    std::string reason;
    const auto file = MappedFile::open(path.c_str(), &reason);
    ASSERT_NE(file, nullptr) << reason;
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // Entries can vanish during the walk, such as the descriptor of the walk itself. With the
        // error code, a failed read gives an empty path that does not match, where the other
        // overload would throw.
        if (std::filesystem::read_symlink(entry.path(), ec) != std::filesystem::path(path)) continue;
        found += 1;
        EXPECT_TRUE(fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC);
    }
    // Without this count the test would pass even if the loop had found no descriptor to check.
    EXPECT_EQ(found, 1);
    std::filesystem::remove(path);
}

TEST(MappedFile, EmptyFilesMapToNoBytesAndOthersAreRefusedWithTheirReason) {
    const std::string empty = write_file("empty", "");
    std::string reason;
    // mmap refuses a length of zero, so an empty file needs its own path through open and
    // prefault.
    const auto file = MappedFile::open(empty.c_str(), &reason);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 0u);
    file->prefault();
    std::filesystem::remove(empty);

    EXPECT_EQ(MappedFile::open("/nonexistent/model.gguf", &reason), nullptr);
    // A result of 0 from rfind with start 0 means the text begins with this prefix; whatever
    // follows it is left open.
    EXPECT_EQ(reason.rfind("cannot open: ", 0), 0u) << reason;
    EXPECT_EQ(MappedFile::open(testing::TempDir().c_str(), &reason), nullptr);
    EXPECT_EQ(reason, "not a regular file");
}

// Small pages are found range by range, and only where they are resident; a kernel without the
// page-map scan can tell nothing.
TEST(MappedFile, PageScanFindsTheRangesMappedInSmallPages) {
    constexpr uint64_t kRange = uint64_t(2) << 20;
    // Five ranges are mapped so that four whole aligned ones fit wherever the mapping starts. With
    // a start at 3 MiB, data rounds up to 4 MiB and its four ranges end at 12 MiB, inside the end
    // at 13 MiB.
    void* raw = mmap(nullptr, 5 * kRange, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(raw, MAP_FAILED);
    auto* data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + kRange - 1) / kRange * kRange);
    // Without this, the first write to a range could bring in one huge page, and there would be no
    // small pages to find. It must come before the writes.
    madvise(data, 4 * kRange, MADV_NOHUGEPAGE);
    // Writing a byte makes only its own page resident. Ranges 1 and 3 are touched and 0 and 2 are
    // not, and range 3 must be listed once although two of its pages are present.
    data[1 * kRange + 4096] = 1;
    data[3 * kRange] = 1;
    data[3 * kRange + kRange - 1] = 1;
    const std::optional<std::vector<uint64_t>> ranges = small_mapped_ranges(data, 4 * kRange);
    if (ranges) {
        EXPECT_EQ(*ranges, (std::vector<uint64_t>{1 * kRange, 3 * kRange}));
        // Range 0 was never touched, so the answer is an empty list, which differs from the empty
        // optional of a kernel that cannot tell.
        EXPECT_EQ(small_mapped_ranges(data, kRange), std::vector<uint64_t>{});
    }
    munmap(raw, 5 * kRange);
}

// Weights placed in a read-only mapping: they read like any weights, and nothing writes into them.
TEST(MappedFile, ReadOnlyBuffersPlaceTensorsInsideAndRefuseWrites) {
    const std::vector<float> values = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
    const std::string path = write_file("weights", std::string(reinterpret_cast<const char*>(values.data()), 32));
    std::string reason;
    const auto file = MappedFile::open(path.c_str(), &reason);
    ASSERT_NE(file, nullptr) << reason;
    Buffer* buffer = backend_cpu_buffer_from_ptr(file->data(), file->size());
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(backend_buffer_is_read_only(buffer));
    Context* ctx = init({0, nullptr, true});
    Tensor* w = set_name(new_tensor_1d(ctx, Type::F32, 4), "w");
    Tensor* outside = set_name(new_tensor_1d(ctx, Type::F32, 4), "outside");

    std::vector<std::string> lines;
    log_set([](LogLevel, const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
            &lines);
    // Four floats from offset 16 end exactly at byte 32, the last position that fits, and cover
    // the values 5 to 8.
    ASSERT_TRUE(backend_tensor_alloc(buffer, w, file->data() + 16));
    // Offset 20 plus 16 bytes ends at 36, past the 32 bytes of the file.
    EXPECT_FALSE(backend_tensor_alloc(buffer, outside, file->data() + 20));
    EXPECT_FALSE(backend_tensor_alloc(buffer, w, file->data()));  // already placed
    float got[4] = {};
    EXPECT_TRUE(backend_tensor_get(w, got, 0, sizeof got));
    EXPECT_EQ(std::vector<float>(got, got + 4), std::vector<float>(values.begin() + 4, values.end()));
    EXPECT_EQ(w->buffer, buffer);
    EXPECT_FALSE(backend_tensor_set(w, values.data(), 0, 16));
    backend_buffer_clear(buffer, 0);
    log_set(nullptr, nullptr);
    // The four refusals each log one line, in call order: outside, the second placement of w, the
    // write and the clear.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("'outside' cannot be placed there"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("'w' lies in read-only memory"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("read-only"), std::string::npos) << lines[3];
    EXPECT_EQ(std::memcmp(file->data(), values.data(), 32), 0);

    tensor::free(ctx);
    backend_buffer_free(buffer);
    std::filesystem::remove(path);
}

}  // namespace
