/*
 * Reads experts from the model file into bank or window slots. install_pending splits a list into
 * waves, install_packed_wave spreads a wave over threads, read_expert_directv turns one expert
 * into a scattered read, and readv_span repeats that read until every byte has arrived. The
 * threads share the descriptor cache, guarded by fd_mutex, and the running counters. Slot maps are
 * not touched here: the caller claims slots beforehand and publishes them afterwards.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <shared_mutex>
#include <stdexcept>
#include <thread>

#include "moe_log.h"
#include "moe_runtime_env.h"
#include "moe_runtime_impl.h"
#include "parallel_reads.h"
#include "preadv_seam.h"
#include "runtime_error.h"

namespace lm {

namespace {

using impl = moe_slot_runtime::impl;

constexpr size_t kWave = 256;
// Bounds the stack arrays of both read functions; read_expert_directv rejects a larger pack before
// it fills one.
constexpr size_t kMaxFamilies = 8;

// Dummy mode's one scratch buffer. Readers hold it shared while they write into it; growing it
// takes it exclusively, so no read ever lands in freed memory.
struct Scratch {
    std::shared_mutex mutex;
    std::vector<unsigned char> bytes;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

void grow_scratch(size_t size) {
    Scratch& s = scratch();
    {
        // The usual case, a buffer already large enough, needs only the shared lock and so does
        // not hold up running readers.
        const std::shared_lock lock(s.mutex);
        if (s.bytes.size() >= size) return;
    }
    const std::unique_lock lock(s.mutex);
    // Tested again because another thread may have grown the buffer between the two locks.
    if (s.bytes.size() < size) s.bytes.resize(size, 0);
}

void drop_pages(int fd, uint64_t offset, uint64_t length) {
    posix_fadvise(fd, off_t(offset), off_t(length), POSIX_FADV_DONTNEED);
}

void log_nocache_switch(bool on) {
    static std::once_flag on_logged, off_logged;
    std::call_once(on ? on_logged : off_logged, [on] {
        moe_log("experts 读%s page cache（%s 阶段）", on ? "绕过" : "经过", on ? "prefill" : "decode");
    });
}

}  // namespace

// Mode 1 bypasses in every phase, mode -1 follows nocache_on, and any other mode does not bypass.
bool impl::bypass_active() const { return nocache_mode() == 1 || (nocache_mode() == -1 && nocache_on); }

int impl::fd_for(const std::string& path) {
    // The lock is held across the open, so threads asking for the same path at once share one
    // descriptor.
    const std::lock_guard lock(fd_mutex);
    if (auto it = fds.find(path); it != fds.end()) return it->second;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("failed to open MoE experts file '%s': %s", path.c_str(), std::strerror(errno));
    if (bypass_active()) {
        // posix_fadvise returns the error number instead of setting errno. A failure is only
        // logged, since the file can still be read.
        const int err = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        if (err != 0) moe_log("F_NOCACHE 设置失败: %s", std::strerror(err));
    }
    fds.emplace(path, fd);
    return fd;
}

void impl::apply_experts_nocache(bool on) {
    const std::lock_guard lock(fd_mutex);
    for (const auto& [path, fd] : fds) {
        const int err = on ? posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) : 0;
        if (err != 0) moe_log("F_NOCACHE 切换失败: %s", std::strerror(err));
    }
    log_nocache_switch(on);
}

void impl::readv_span(int fd, uint64_t offset, const iovec* iov, int n) {
    readv_calls += 1;
    if (n < 1) return;
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) total += iov[i].iov_len;
    readv_bytes += total;
    if (total == 0) return;
    uint64_t done = 0;
    // A read may return fewer bytes than asked, so the remaining list is rebuilt each time. With
    // buffers of 100 and 50 bytes and 120 done, the first is skipped and the second continues at
    // byte 20 for 30 bytes.
    while (done < total) {
        iovec rest[kMaxFamilies];
        int m = 0;
        uint64_t skip = done;
        for (int i = 0; i < n; ++i) {
            if (skip >= iov[i].iov_len) {
                skip -= iov[i].iov_len;
                continue;
            }
            rest[m++] = {static_cast<char*>(iov[i].iov_base) + skip, iov[i].iov_len - skip};
            skip = 0;
        }
        const ssize_t r = preadv_function()(fd, rest, m, off_t(offset + done));
        if (r > 0) {
            // Reaching the end of the file early is an error, while an interrupted call is simply
            // repeated.
            done += uint64_t(r);
        } else if (r == 0 || errno != EINTR) {
            fail("failed to read MoE experts at offset %zu", size_t(offset + done));
        }
    }
}

int64_t impl::read_expert_directv(const layer_state& ls, int32_t expert, int32_t slot, bool window) {
    const pack& p = window ? ls.dec : ls.bank;
    const size_t n = p.order.size();
    if (n < 1 || n > kMaxFamilies) fail("invalid MoE packed family count for preadv");
    const bool dummy = read_mode() == ReadMode::Dummy;
    iovec iov[kMaxFamilies];
    uint64_t sum = 0, largest = 0;
    for (size_t j = 0; j < n; ++j) largest = std::max(largest, p.bindings[p.order[j]].entry->bytes_per_expert);
    // Growing takes the scratch mutex exclusively, so it must happen before this thread takes its
    // shared lock, or the thread would block itself. The largest family is enough, as all of them
    // write over the same bytes.
    if (dummy) grow_scratch(largest);
    Scratch& s = scratch();
    std::shared_lock scratch_lock(s.mutex, std::defer_lock);
    if (dummy) scratch_lock.lock();
    for (size_t j = 0; j < n; ++j) {
        const binding& b = p.bindings[p.order[j]];
        const uint64_t bytes = b.entry->bytes_per_expert;
        // The address is taken while the shared lock is held, because growing can move the buffer.
        char* target = dummy ? reinterpret_cast<char*>(s.bytes.data())
                             : b.data + uint64_t(slot) * bytes;
        iov[j] = {target, bytes};
        sum += bytes;
    }
    // The file is opened even in Skip mode, so a missing file still fails there.
    const int fd = fd_for(p.file);
    if (read_mode() == ReadMode::Skip) {
        reads += 1;
        return 0;
    }
    // The delay lies before the clock starts and is not part of read_ns.
    if (read_delay_us() > 0) std::this_thread::sleep_for(std::chrono::microseconds(read_delay_us()));
    // One offset serves all families, which follow each other in the file in pack order. Base
    // 4096, stride 1000 and expert 3 give 7096.
    const uint64_t offset = p.base + uint64_t(expert) * p.stride;
    const int64_t t0 = tensor::time_ns();
    readv_span(fd, offset, iov, int(n));
    const int64_t ns = tensor::time_ns() - t0;
    if (bypass_active()) drop_pages(fd, offset, sum);
    read_ns += uint64_t(ns);
    read_bytes += sum;
    reads += 1;
    return ns;
}

impl::install_result impl::install_packed_wave(const layer_state& ls, const pending_install* wave, size_t n,
                                               bool window) {
    install_result r;
    r.experts = int32_t(n);
    r.bytes = uint64_t(n) * ls.expert_bytes;
    // Each read writes its own element, so no lock is needed. Errors are kept as text and thrown
    // after the wave has finished, the lowest index first.
    std::vector<std::string> errors(n);
    std::vector<int64_t> times(n, 0);
    const int t = int(std::min<size_t>(n, size_t(moe_ssd_io_threads())));
    r.nth = std::max(t, 1);
    const int64_t t0 = tensor::time_ns();
    run_reads(n, t, [&](size_t i) {
        try {
            times[i] = read_expert_directv(ls, wave[i].expert, wave[i].slot, window);
        } catch (const std::exception& e) {
            errors[i] = e.what();
        }
    });
    r.wall_ns = tensor::time_ns() - t0;
    for (const std::string& e : errors) {
        if (!e.empty()) throw std::runtime_error(e);
    }
    for (int64_t ns : times) {
        r.sum_ns += ns;
        r.max_ns = std::max(r.max_ns, ns);
    }
    return r;
}

impl::install_result impl::install_pending(const layer_state& ls, const std::vector<pending_install>& list,
                                           bool window) {
    install_result total;
    // A list of 600 runs as waves of 256, 256 and 88. They follow one another, so wall times add
    // up, while thread count and slowest read take the maximum. An error in one wave leaves the
    // later ones unread.
    for (size_t start = 0; start < list.size(); start += kWave) {
        const install_result r = install_packed_wave(ls, list.data() + start, std::min(kWave, list.size() - start), window);
        total.experts += r.experts;
        total.wall_ns += r.wall_ns;
        total.sum_ns += r.sum_ns;
        total.bytes += r.bytes;
        total.nth = std::max(total.nth, r.nth);
        total.max_ns = std::max(total.max_ns, r.max_ns);
    }
    return total;
}

}  // namespace lm
