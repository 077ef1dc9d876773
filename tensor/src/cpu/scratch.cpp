/*
 * Keeps one growing buffer per kind and thread, and returns its first address on a 64-byte
 * boundary.
 */
#include "cpu/scratch.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tensor::cpu {

namespace {

constexpr size_t kLineFloats = 16;

}  // namespace

float* scratch_floats(Scratch kind, size_t floats) {
    thread_local std::array<std::vector<float>, size_t(Scratch::count)> buffers;
    std::vector<float>& buffer = buffers[size_t(kind)];
    // The 16 spare floats leave room for the shift: data 4 floats past a line moves on 12.
    if (buffer.size() < floats + kLineFloats) buffer.resize(floats + kLineFloats);
    const size_t misalign = reinterpret_cast<uintptr_t>(buffer.data()) / sizeof(float) % kLineFloats;
    return buffer.data() + (kLineFloats - misalign) % kLineFloats;
}

}  // namespace tensor::cpu
