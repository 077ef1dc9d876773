/*
 * Finds out what the CPU and the operating system support and reduces it to one SIMD level. detect
 * fills the flags, detect_best ranks them, and simd_level prefers a level stored at run time, then
 * TENSOR_SIMD, then the best one. Both overrides go through clamp_to_best, so a request can lower
 * the level but not raise it past the hardware. Detected results sit in function-local statics,
 * which C++ initialises once even when threads race.
 */
#include "cpu/cpu_features.h"

#include <cpuid.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tensor::cpu {

namespace {

// XCR0 bits the operating system sets when it saves the register state on a context switch.
constexpr uint64_t XCR0_AVX = 0x6;      // SSE and AVX (YMM upper halves)
constexpr uint64_t XCR0_AVX512 = 0xE0;  // opmask, ZMM upper halves, ZMM16-31

// xgetbv raises an illegal-instruction fault unless the OSXSAVE bit is set, so detect checks that
// bit before calling this.
uint64_t read_xcr0() {
    uint32_t lo = 0;
    uint32_t hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

CpuFeatures detect() {
    CpuFeatures f;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        return f;
    }
    const bool osxsave = (ecx >> 27) & 1;
    const uint64_t xcr0 = osxsave ? read_xcr0() : 0;
    // Both bits must be set: an XCR0 of 0x2 saves SSE state alone and fails the comparison with
    // 0x6.
    const bool os_avx = (xcr0 & XCR0_AVX) == XCR0_AVX;
    const bool os_avx512 = os_avx && (xcr0 & XCR0_AVX512) == XCR0_AVX512;
    if (!os_avx) {
        return f;
    }
    f.avx = (ecx >> 28) & 1;
    f.fma = f.avx && ((ecx >> 12) & 1);
    f.f16c = f.avx && ((ecx >> 29) & 1);

    unsigned max_leaf = __get_cpuid_max(0, nullptr);
    if (max_leaf < 7) {
        return f;
    }
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    // Saved now because the subleaf 1 query below overwrites eax.
    const unsigned leaf7_subleaves = eax;
    f.avx2 = f.avx && ((ebx >> 5) & 1);
    if (os_avx512) {
        f.avx512f = (ebx >> 16) & 1;
        f.avx512dq = (ebx >> 17) & 1;
        f.avx512bw = (ebx >> 30) & 1;
        f.avx512vl = (ebx >> 31) & 1;
        f.avx512vnni = (ecx >> 11) & 1;
        if (leaf7_subleaves >= 1) {
            __cpuid_count(7, 1, eax, ebx, ecx, edx);
            f.avx512bf16 = (eax >> 5) & 1;
        }
    }
    return f;
}

SimdLevel detect_best() {
    const CpuFeatures& f = cpu_features();
    if (!(f.avx && f.avx2 && f.fma && f.f16c)) {
        return SimdLevel::BASELINE;
    }
    // VNNI and BF16 are detected but do not count towards the level.
    if (f.avx512f && f.avx512bw && f.avx512vl && f.avx512dq) {
        return SimdLevel::AVX512;
    }
    return SimdLevel::AVX2;
}

SimdLevel clamp_to_best(SimdLevel level) {
    return static_cast<int>(level) < static_cast<int>(best_simd_level()) ? level : best_simd_level();
}

SimdLevel level_from_env() {
    const char* env = std::getenv("TENSOR_SIMD");
    if (env == nullptr) {
        return best_simd_level();
    }
    for (SimdLevel level : {SimdLevel::BASELINE, SimdLevel::AVX2, SimdLevel::AVX512}) {
        if (std::strcmp(env, simd_level_name(level)) == 0) {
            return clamp_to_best(level);
        }
    }
    // The match is exact, so "AVX2" in capitals lands here and is ignored.
    return best_simd_level();
}

// -1 until a test picks a level; the environment's choice holds until then.
std::atomic<int> chosen_level{-1};

}  // namespace

const CpuFeatures& cpu_features() {
    static const CpuFeatures features = detect();
    return features;
}

SimdLevel best_simd_level() {
    static const SimdLevel best = detect_best();
    return best;
}

SimdLevel simd_level() {
    const int chosen = chosen_level.load(std::memory_order_relaxed);
    if (chosen >= 0) {
        return static_cast<SimdLevel>(chosen);
    }
    // Read on the first call that gets this far; later changes to the variable have no effect.
    static const SimdLevel from_env = level_from_env();
    return from_env;
}

void set_simd_level(SimdLevel level) {
    chosen_level.store(static_cast<int>(clamp_to_best(level)), std::memory_order_relaxed);
}

const char* simd_level_name(SimdLevel level) {
    switch (level) {
        case SimdLevel::BASELINE: return "baseline";
        case SimdLevel::AVX2: return "avx2";
        case SimdLevel::AVX512: return "avx512";
    }
    return "baseline";
}

}  // namespace tensor::cpu
