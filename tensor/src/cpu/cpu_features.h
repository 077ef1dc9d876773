// Instruction-set features of this CPU, read once, and the SIMD level the kernels use.
#pragma once

namespace tensor::cpu {

struct CpuFeatures {
    bool avx = false;
    bool avx2 = false;
    bool fma = false;
    bool f16c = false;
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vl = false;
    bool avx512dq = false;
    bool avx512vnni = false;
    bool avx512bf16 = false;
};

enum class SimdLevel { BASELINE = 0, AVX2 = 1, AVX512 = 2 };

// cpuid plus the operating system's saved-state check (XGETBV) for AVX and AVX-512.
const CpuFeatures& cpu_features();

// The best level this CPU supports, lowered by the environment variable TENSOR_SIMD
// ("baseline", "avx2", "avx512") when set, and by set_simd_level (tests).
SimdLevel simd_level();
SimdLevel best_simd_level();
void set_simd_level(SimdLevel level);
const char* simd_level_name(SimdLevel level);

}  // namespace tensor::cpu
