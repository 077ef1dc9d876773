#include <unistd.h>

#include <algorithm>

#include "moe_log.h"
#include "moe_runtime_env.h"
#include "moe_runtime_impl.h"

namespace lm {

namespace {

using impl = moe_slot_runtime::impl;

constexpr double kMiB = 1048576.0;

void add_run(impl::run_stats& s, int32_t n, bool zerocopy) {
    s.runs += 1;
    s.experts += n;
    s.max_run = std::max(s.max_run, n);
    (zerocopy ? s.zerocopy_runs : s.scatter_runs) += 1;
    (zerocopy ? s.zerocopy_experts : s.scatter_experts) += n;
}

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

const char* label_of(int32_t tokens) { return tokens < 2 ? "decode" : "prefill"; }

unsigned long long ull(uint64_t v) { return v; }

// The reads so far, under `label`.
void log_read_totals(const char* label, uint64_t reads, uint64_t bytes, uint64_t ns) {
    moe_log("total[%s]: miss=%llu bytes=%.1f MiB pread=%.0fms", label, ull(reads), double(bytes) / kMiB,
            double(ns) / 1e6);
}

}  // namespace

void impl::record_runs(const std::vector<pending_install>& list) {
    size_t start = 0;
    while (start < list.size()) {
        size_t end = start + 1;
        bool zerocopy = true;
        while (end < list.size() && list[end].expert == list[end - 1].expert + 1) {
            zerocopy = zerocopy && list[end].slot == list[end - 1].slot + 1;
            ++end;
        }
        add_run(ubatch.runs, int32_t(end - start), zerocopy);
        add_run(run_totals, int32_t(end - start), zerocopy);
        start = end;
    }
}

bool impl::should_log_ubatch(int32_t tok, uint64_t n) const {
    return log_every_step() || n <= 8 || n % (tok < 2 ? 32 : 8) == 0;
}

void impl::account_ubatch(int il, int32_t tokens, int32_t k, int32_t unique, int32_t misses, bool window,
                          const install_result& r) {
    if (il == 0) {
        if (ubatch.layers > 0) flush_ubatch(label_of(ubatch.tok), ubatch.tok < 2 ? decode_ubatches : prefill_ubatches);
        if (tokens < 2) {
            decode_ubatches += 1;
            decode_steps += 1;
        } else {
            prefill_ubatches += 1;
        }
        ubatch.tok = tokens;
        ubatch.used = k;
    }
    ubatch.layers += 1;
    ubatch.unique += unique;
    ubatch.miss += misses;
    ubatch.nth = std::max(ubatch.nth, r.nth);
    ubatch.wall_ns += r.wall_ns;
    ubatch.sum_ns += r.sum_ns;
    ubatch.bytes += r.bytes;
    if (tokens < 2 && window) layer_misses[size_t(il)] += uint64_t(misses);
    const uint64_t n = tokens < 2 ? decode_ubatches : prefill_ubatches;
    const bool sampled = il == 0 || il == 1 || il == last_layer || il == last_layer / 2;
    if (n <= 2 && sampled && (il == 0 || misses > 0)) {
        moe_log("layer l=%d tok=%d used=%d unique=%d miss=%d hit=%d pack=%d nth=%d pread_wall=%.1fms pread_sum=%.1fms "
                "pread_max=%.1fms bytes=%.1fMiB par=%.2f",
                il, tokens, k, unique, misses, unique - misses, r.experts > 0 ? 1 : 0, r.nth, r.wall_ns / 1e6,
                r.sum_ns / 1e6, r.max_ns / 1e6, double(r.bytes) / kMiB, ratio(double(r.sum_ns), double(r.wall_ns)));
    }
    if (il != last_layer) return;
    if (should_log_ubatch(tokens, n)) {
        flush_ubatch(label_of(tokens), n);
    } else {
        ubatch = ubatch_summary{};
    }
    if (n >= 8 && n % 8 == 0 && reads > 0) {
        log_read_totals(label_of(tokens), reads, read_bytes, read_ns);
    }
}

void impl::flush_ubatch(const char* label, uint64_t n) {
    if (ubatch.layers < 1) return;
    const ubatch_summary& u = ubatch;
    const lookahead_expert_prefetch::counter_set& pf = prefetch.stats;
    const flush_marks now{process_ns, readv_bytes, readv_calls, n, pf.skipped, pf.reads, pf.hits};
    const flush_marks& was = last_flush;
    const double s = double(u.wall_ns) / 1e9;
    const double mib = double(u.bytes) / kMiB;
    const double readall = double(now.readv_bytes - was.readv_bytes) / kMiB;
    // Every layer served reads its experts as packed spans (construction refuses others): pack= counts them all.
    // Nothing waits on the prefetcher (pfwait= stays 0), and each of its reads is published (pfpub= is pfread=).
    moe_log("%s #%llu tok=%d used=%d layers=%d unique/l=%.0f miss=%d hit=%d pack=%d/%d nth=%d pread_wall=%.0fms "
            "pread_sum=%.0fms bytes=%.0fMiB par=%.2f io=%.0fMiB/s readall=%.0fMiB calls=%llu realio=%.0fMiB/s "
            "span=%llu pmgmt=%.1fms pfskip=%llu pfwait=%llu/%.1fms pfread=%llu pfpub=%llu pfhit=%llu "
            "pfpredict=%llu pevsave=%llu pevforced=%llu pfcached=%llu usedpf=%llu runs=%d avg_run=%.1f max_run=%d "
            "zerocopy=%.0f%%",
            label, ull(n), u.tok, u.used, u.layers, double(u.unique) / u.layers, u.miss, u.unique - u.miss, u.layers,
            u.layers, u.nth, u.wall_ns / 1e6, u.sum_ns / 1e6, mib, u.wall_ns < 1 ? 0.0 : double(u.sum_ns) / u.wall_ns,
            s > 0 ? mib / s : 0.0, readall, ull(now.readv_calls - was.readv_calls), s > 0 ? readall / s : 0.0,
            ull(n > was.ubatches ? n - was.ubatches : 1), double(now.process_ns - was.process_ns) / 1e6,
            ull(now.skipped - was.skipped), ull(0), 0.0, ull(now.reads - was.reads), ull(now.reads - was.reads),
            ull(now.hits - was.hits), ull(pf.predicted),
            ull(pf.evict_saved), ull(pf.evict_forced), ull(pf.cached), ull(pf.used), u.runs.runs,
            ratio(u.runs.experts, u.runs.runs), u.runs.max_run, ratio(u.runs.zerocopy_experts * 100.0, u.runs.experts));
    last_flush = now;
    ubatch = ubatch_summary{};
}

void impl::log_summaries() {
    if (ubatch.layers > 0) flush_ubatch(label_of(ubatch.tok), ubatch.tok < 2 ? decode_ubatches : prefill_ubatches);
    const uint64_t armed = prefetch.stats.armed, hits = prefetch.stats.hits;
    if (armed > 0) {
        const double predictions = double(armed) * prefetch.armed_depth();
        moe_log("lookahead-prefetch: armed=%llu hits=%llu (%.1f%% of predictions)", ull(armed), ull(hits),
                predictions > 0 ? double(hits) * 100.0 / predictions : 0.0);
    }
    if (window_steps > 0) {
        std::string text;
        char item[32];
        for (int p = 0; p < 16 && !(p > 7 && miss_by_rank[p] == 0); ++p) {
            std::snprintf(item, sizeof item, "%d:%.2f ", p, double(miss_by_rank[p]) / double(window_steps));
            text += item;
        }
        moe_log("miss position (score order, avg over %llu steps): %s", ull(window_steps), text.c_str());
    }
    if (decode_steps > 0 && decode_width > 0) {
        std::string text;
        char item[48];
        for (size_t il = 0; il < layer_misses.size(); ++il) {
            if (layer_misses[il] == 0) continue;
            std::snprintf(item, sizeof item, "%zu:%.2f ", il, double(layer_misses[il]) / double(decode_steps));
            text += item;
        }
        moe_log("miss/layer (avg over %llu steps): %s", ull(decode_steps), text.c_str());
    }
}

void impl::log_totals() const {
    if (reads > 0) {
        log_read_totals("final", reads, read_bytes, read_ns);
    }
    const run_stats& t = run_totals;
    if (t.experts > 0) {
        moe_log("merge-scan: experts=%d runs=%d avg_run=%.2f max_run=%d zerocopy=%.1f%% scatter_experts=%d "
                "syscalls=%.1f%% of current (avg read = %.2f experts)",
                t.experts, t.runs, double(t.experts) / t.runs, t.max_run, t.zerocopy_experts * 100.0 / t.experts,
                t.scatter_experts, t.runs * 100.0 / t.experts, double(t.experts) / t.runs);
    }
}

impl::~impl() {
    log_summaries();
    prefetch.stop();
    log_totals();
    if (sweep_file) std::fclose(sweep_file);
    for (const auto& [path, fd] : fds) ::close(fd);
}

}  // namespace lm
