// GCC vector types for kernels written once and compiled for several instruction sets.
#pragma once

namespace tensor::cpu {

// N lanes of T; a member typedef keeps the width dependent inside templates.
template <typename T, int N>
struct Lanes {
    typedef T type __attribute__((vector_size(N * sizeof(T))));
};

}  // namespace tensor::cpu
