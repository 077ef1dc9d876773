// Prints what this build of the tensor library will use on this machine.
#include <cstdio>

#include "cpu/cpu_features.h"
#include "cpu/thread_pool.h"

int main() {
    using namespace tensor::cpu;
    std::printf("tensor library: CPU backend, %d threads, SIMD level %s\n", available_cpus(),
                simd_level_name(simd_level()));
    std::printf("The engine and the studio are not built yet.\n");
    return 0;
}
