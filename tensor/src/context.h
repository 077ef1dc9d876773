// Internal state of contexts and graphs.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "tensor/tensor.h"

namespace tensor {

struct ConstantData {
    std::vector<uint8_t> bytes;
};

struct Graph {
    Context* ctx = nullptr;
    size_t size = 0;
    bool overflowed = false;
    std::vector<Tensor*> nodes;
    std::vector<Tensor*> leafs;
    std::unordered_set<const Tensor*> members;
};

struct Context {
    bool no_alloc = true;
    std::deque<Tensor> tensors;  // creation order; a deque keeps addresses stable
    std::deque<ConstantData> constants;
    std::vector<std::unique_ptr<Graph>> graphs;
    std::string error;

    // Data arena when no_alloc is false.
    uint8_t* arena = nullptr;
    size_t arena_size = 0;
    size_t arena_used = 0;
    bool owns_arena = false;
};

// A new tensor in ctx with contiguous strides; null extents must have been checked by the caller.
Tensor* make_tensor(Context* ctx, Type type, const int64_t ne[MAX_DIMS]);

// Logs "tensor: <op>: <reason>", records it on ctx and returns a poison tensor of the given
// shape (or [1] when ne is null).
Tensor* poison(Context* ctx, const char* op, const std::string& reason, const int64_t* ne = nullptr);

// True when any source of t is poison.
bool any_poison_src(const Tensor* t);

// Makes a result tensor for op with the given sources; poisons if a source is poison.
Tensor* make_op(Context* ctx, Op op, Type type, const int64_t ne[MAX_DIMS], Tensor* a, Tensor* b = nullptr,
                Tensor* c = nullptr);
// The same for ops of more sources (at most MAX_SRC; null ones allowed).
Tensor* make_op(Context* ctx, Op op, Type type, const int64_t ne[MAX_DIMS], std::initializer_list<Tensor*> srcs);

// A view tensor of a (type kept) with explicit extents, strides and byte offset into a.
Tensor* make_view(Context* ctx, Op op, Tensor* a, const int64_t ne[MAX_DIMS], const size_t nb[MAX_DIMS],
                  size_t offset);

// Points a view at its root's memory once the root has data.
void resolve_view(Tensor* t);

// Writes a constant's bytes into its (now placed) memory.
void write_constant(Tensor* t);

template <typename T>
void set_op_param(Tensor* t, int i, T value) {
    static_assert(sizeof(T) == sizeof(int32_t));
    __builtin_memcpy(&t->op_params[i], &value, sizeof(T));
}

// A pointer kept in two parameter slots from i.
inline void set_op_pointer(Tensor* t, int i, const void* p) { __builtin_memcpy(&t->op_params[i], &p, sizeof p); }

inline void* get_op_pointer(const Tensor* t, int i) {
    void* p;
    __builtin_memcpy(&p, &t->op_params[i], sizeof p);
    return p;
}

template <typename T>
T get_op_param(const Tensor* t, int i) {
    static_assert(sizeof(T) == sizeof(int32_t));
    T value;
    __builtin_memcpy(&value, &t->op_params[i], sizeof(T));
    return value;
}

}  // namespace tensor
