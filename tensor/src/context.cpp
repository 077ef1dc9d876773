/*
 * Creates tensors inside a context and answers questions about their shape, strides and size. A
 * new tensor has its extents checked, joins the context's list and, when the context holds data,
 * takes zeroed arena space at once; otherwise a buffer supplies memory later. Bad input yields a
 * poison tensor instead of null: the context keeps the first reason, and every op or view built on
 * poison is poison too. A caller can thus build a whole graph and ask context_error once at the
 * end.
 */
#include "context.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tensor/log.h"

namespace tensor {

namespace {

constexpr size_t kDataAlignment = 64;

size_t align_up(size_t n, size_t a) { return (n + a - 1) / a * a; }

// Strides are in bytes, and nb[0] steps over a block, not a value. Q8_0 packs 32 values into 34
// bytes, so extents {64, 3} give nb[0] = 34, nb[1] = 68 and nb[2] = 204. The type must be known,
// since an unknown one has block size 0 and would divide by zero.
void set_contiguous_strides(Tensor* t) {
    t->nb[0] = type_size(t->type);
    t->nb[1] = t->nb[0] * size_t(t->ne[0] / blck_size(t->type));
    for (int i = 2; i < MAX_DIMS; ++i) t->nb[i] = t->nb[i - 1] * size_t(t->ne[i - 1]);
}

// Gives a tensor of a data-holding context its zeroed share of the arena.
bool place_in_arena(Context* ctx, Tensor* t) {
    const size_t size = nbytes(t);
    const size_t start = align_up(ctx->arena_used, kDataAlignment);
    // Testing start first keeps the subtraction from wrapping. A refusal leaves arena_used as it
    // was, so a smaller tensor may still fit later.
    if (start > ctx->arena_size || size > ctx->arena_size - start) return false;
    t->data = ctx->arena + start;
    std::memset(t->data, 0, size);
    ctx->arena_used = start + size;
    return true;
}

// The reason a shape cannot make a tensor, or empty; fills out with the four extents.
std::string extent_error(Type type, int n_dims, const int64_t* ne, int64_t out[MAX_DIMS]) {
    // The type is checked first because the block size divides below.
    if (!type_is_known(type)) return "unknown type id " + std::to_string(int(type));
    if (n_dims < 1 || n_dims > MAX_DIMS || !ne) return "n_dims " + std::to_string(n_dims) + " outside [1, 4]";
    for (int i = 0; i < MAX_DIMS; ++i) {
        // Dimensions not given count as 1. Zero is a valid extent and makes an empty tensor.
        out[i] = i < n_dims ? ne[i] : 1;
        if (out[i] < 0) return "negative extent";
    }
    // A row cannot end inside a block: with 32 values per block, 64 passes and 48 does not.
    if (out[0] % blck_size(type) != 0) return "ne[0] is not a whole number of blocks";
    // Element counts and byte sizes must fit their types, or nbytes would wrap to a small size.
    int64_t elements = 1;
    size_t bytes = type_size(type) * size_t(out[0] / blck_size(type));
    for (int i = 0; i < MAX_DIMS; ++i) {
        // The starting byte count already covers ne[0], so only the later extents are multiplied
        // into it.
        if (__builtin_mul_overflow(elements, out[i], &elements) ||
            (i > 0 && __builtin_mul_overflow(bytes, size_t(out[i]), &bytes))) {
            return "extents overflow the tensor's size";
        }
    }
    return {};
}

}  // namespace

Context* init(InitParams params) {
    auto* ctx = new (std::nothrow) Context();
    if (!ctx) return nullptr;
    ctx->no_alloc = params.no_alloc;
    // A no_alloc context ignores both the size and the buffer given.
    if (!params.no_alloc && params.mem_size > 0) {
        if (params.mem_buffer) {
            // The caller keeps ownership of this buffer. Offsets are aligned from its start, so it
            // must itself lie on a 64-byte boundary for tensor data to do so.
            ctx->arena = static_cast<uint8_t*>(params.mem_buffer);
        } else {
            // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding;
            // arena_size below keeps the size asked for.
            ctx->arena = static_cast<uint8_t*>(std::aligned_alloc(kDataAlignment, align_up(params.mem_size, 64)));
            ctx->owns_arena = true;
            if (!ctx->arena) {
                delete ctx;
                return nullptr;
            }
        }
        ctx->arena_size = params.mem_size;
    }
    return ctx;
}

// Every tensor, constant and graph of the context dies with it, while buffers that hold its
// tensors' data must be freed separately.
void free(Context* ctx) {
    if (!ctx) return;
    if (ctx->owns_arena) std::free(ctx->arena);
    delete ctx;
}

size_t tensor_overhead() { return 512; }
size_t graph_overhead() { return graph_overhead_custom(DEFAULT_GRAPH_SIZE, false); }
// With 8-byte pointers, a size of 100 gives 64 + 100 * 3 * 8 = 2464. The flag changes nothing.
size_t graph_overhead_custom(size_t size, bool) { return 64 + size * 3 * sizeof(void*); }

const char* context_error(const Context* ctx) { return ctx && !ctx->error.empty() ? ctx->error.c_str() : nullptr; }

Tensor* make_tensor(Context* ctx, Type type, const int64_t ne[MAX_DIMS]) {
    Tensor& t = ctx->tensors.emplace_back();
    t.type = type;
    for (int i = 0; i < MAX_DIMS; ++i) t.ne[i] = ne[i];
    set_contiguous_strides(&t);
    t.ctx = ctx;
    return &t;
}

Tensor* poison(Context* ctx, const char* op, const std::string& reason, const int64_t* ne) {
    std::string message = std::string("tensor: ") + op + ": " + reason;
    log_error("%s", message.c_str());
    // Only the first reason is kept, since later ones often follow from it; each is logged.
    if (ctx->error.empty()) ctx->error = std::move(message);
    int64_t shape[MAX_DIMS] = {1, 1, 1, 1};
    if (ne) {
        // The intended shape is kept so that code reading extents can go on; a negative extent
        // becomes 1.
        for (int i = 0; i < MAX_DIMS; ++i) shape[i] = ne[i] >= 0 ? ne[i] : 1;
    }
    // The tensor gets no memory, even in a context that holds data.
    Tensor* t = make_tensor(ctx, Type::F32, shape);
    t->op = Op::POISON;
    t->flags |= FLAG_POISON;
    return t;
}

bool is_poison(const Tensor* t) { return t && (t->flags & FLAG_POISON); }

bool any_poison_src(const Tensor* t) {
    for (const Tensor* s : t->src) {
        if (is_poison(s)) return true;
    }
    return false;
}

Tensor* make_op(Context* ctx, Op op, Type type, const int64_t ne[MAX_DIMS], Tensor* a, Tensor* b, Tensor* c) {
    return make_op(ctx, op, type, ne, {a, b, c});
}

Tensor* make_op(Context* ctx, Op op, Type type, const int64_t ne[MAX_DIMS], std::initializer_list<Tensor*> srcs) {
    // is_poison accepts null, so absent sources pass.
    if (std::any_of(srcs.begin(), srcs.end(), is_poison)) {
        // The source already logged its cause; carry it so this context refuses too.
        Tensor* t = make_tensor(ctx, Type::F32, ne);
        t->op = Op::POISON;
        t->flags |= FLAG_POISON;
        // The poisoned source may belong to another context, in which case this one has no error
        // yet.
        if (ctx->error.empty()) ctx->error = std::string("tensor: ") + op_name(op) + ": source is poison";
        return t;
    }
    Tensor* t = make_tensor(ctx, type, ne);
    t->op = op;
    std::copy(srcs.begin(), srcs.end(), t->src);
    if (!ctx->no_alloc && !place_in_arena(ctx, t)) {
        // The tensor just made stays in the context's list without memory; the caller gets the
        // poison one instead.
        return poison(ctx, op_name(op), "context memory exhausted", ne);
    }
    return t;
}

Tensor* make_view(Context* ctx, Op op, Tensor* a, const int64_t ne[MAX_DIMS], const size_t nb[MAX_DIMS],
                  size_t offset) {
    // make_op finds the poisoned source and returns poison of the requested shape.
    if (is_poison(a)) return make_op(ctx, op, a->type, ne, a);
    Tensor& t = ctx->tensors.emplace_back();
    t.type = a->type;
    for (int i = 0; i < MAX_DIMS; ++i) {
        t.ne[i] = ne[i];
        t.nb[i] = nb[i];
    }
    t.op = op;
    t.src[0] = a;
    // A view of a view is tied straight to the root and the offsets add up: 32 bytes into a view
    // that starts at 64 gives 96. The source stays the direct parent, so the graph keeps the real
    // dependency.
    t.view_src = a->view_src ? a->view_src : a;
    t.view_offs = a->view_offs + offset;
    t.ctx = ctx;
    // This takes effect now if the root has memory; otherwise the view stays without an address
    // until a later call.
    resolve_view(&t);
    return &t;
}

void resolve_view(Tensor* t) {
    // Roots and views of unplaced roots are left alone, so repeated calls do no harm. A repeat
    // also picks up a root's new address.
    if (!t->view_src || !t->view_src->data) return;
    t->data = static_cast<uint8_t*>(t->view_src->data) + t->view_offs;
    t->buffer = t->view_src->buffer;
}

void write_constant(Tensor* t) {
    // Without memory this does nothing, so new_constant can call it in any context and buffer
    // allocation calls it again.
    if (t->constant && t->data) std::memcpy(t->data, t->constant->bytes.data(), t->constant->bytes.size());
}

Tensor* new_tensor(Context* ctx, Type type, int n_dims, const int64_t* ne) {
    int64_t shape[MAX_DIMS] = {1, 1, 1, 1};
    const std::string error = extent_error(type, n_dims, ne, shape);
    // A refused shape may be only partly filled in, so the poison tensor takes the default shape.
    if (!error.empty()) return poison(ctx, "new_tensor", error);
    Tensor* t = make_tensor(ctx, type, shape);
    if (!ctx->no_alloc && !place_in_arena(ctx, t)) {
        return poison(ctx, "new_tensor", "context memory exhausted", shape);
    }
    return t;
}

Tensor* new_tensor_1d(Context* ctx, Type type, int64_t ne0) {
    const int64_t ne[1] = {ne0};
    return new_tensor(ctx, type, 1, ne);
}

Tensor* new_tensor_2d(Context* ctx, Type type, int64_t ne0, int64_t ne1) {
    const int64_t ne[2] = {ne0, ne1};
    return new_tensor(ctx, type, 2, ne);
}

Tensor* new_tensor_3d(Context* ctx, Type type, int64_t ne0, int64_t ne1, int64_t ne2) {
    const int64_t ne[3] = {ne0, ne1, ne2};
    return new_tensor(ctx, type, 3, ne);
}

Tensor* new_tensor_4d(Context* ctx, Type type, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3) {
    const int64_t ne[4] = {ne0, ne1, ne2, ne3};
    return new_tensor(ctx, type, 4, ne);
}

// Copies type and extents only: the data is not copied, and the strides are contiguous even if
// those of t are not.
Tensor* dup_tensor(Context* ctx, const Tensor* t) { return new_tensor(ctx, t->type, MAX_DIMS, t->ne); }

Tensor* new_constant(Context* ctx, Type type, int n_dims, const int64_t* ne, const void* data) {
    Tensor* t = new_tensor(ctx, type, n_dims, ne);
    if (is_poison(t)) return t;
    if (!data) return poison(ctx, "new_constant", "no data given", t->ne);
    const auto* bytes = static_cast<const uint8_t*>(data);
    ConstantData& c = ctx->constants.emplace_back();
    // The bytes are copied because the caller's data may be gone before memory is assigned;
    // new_constant_f32 passes the address of its own parameter.
    c.bytes.assign(bytes, bytes + nbytes(t));
    // The deque keeps this address valid as more constants are added.
    t->constant = &c;
    // From here on backend_tensor_set refuses to write to the tensor or its views.
    t->flags |= FLAG_CONSTANT;
    write_constant(t);
    return t;
}

Tensor* new_constant_1d(Context* ctx, Type type, int64_t ne0, const void* data) {
    const int64_t ne[1] = {ne0};
    return new_constant(ctx, type, 1, ne, data);
}

Tensor* new_constant_2d(Context* ctx, Type type, int64_t ne0, int64_t ne1, const void* data) {
    const int64_t ne[2] = {ne0, ne1};
    return new_constant(ctx, type, 2, ne, data);
}

Tensor* new_constant_f32(Context* ctx, float value) { return new_constant_1d(ctx, Type::F32, 1, &value); }

Tensor* set_name(Tensor* t, const std::string& name) {
    t->name = name;
    return t;
}

const char* get_name(const Tensor* t) { return t->name.c_str(); }

Tensor* get_tensor(Context* ctx, const std::string& name) {
    for (Tensor& t : ctx->tensors) {
        // Names need not be unique; the earliest tensor made wins.
        if (t.name == name) return &t;
    }
    return nullptr;
}

Tensor* get_first_tensor(Context* ctx) { return ctx->tensors.empty() ? nullptr : &ctx->tensors.front(); }

Tensor* get_next_tensor(Context* ctx, Tensor* t) {
    // The search starts at the front on each call, so walking a whole context this way takes
    // quadratic time. The last tensor and one from another context both give null.
    for (auto it = ctx->tensors.begin(); it != ctx->tensors.end(); ++it) {
        if (&*it == t) {
            ++it;
            return it == ctx->tensors.end() ? nullptr : &*it;
        }
    }
    return nullptr;
}

void set_input(Tensor* t) { t->flags |= FLAG_INPUT; }
void set_output(Tensor* t) { t->flags |= FLAG_OUTPUT; }

int64_t nelements(const Tensor* t) { return t->ne[0] * t->ne[1] * t->ne[2] * t->ne[3]; }
int64_t nrows(const Tensor* t) { return t->ne[1] * t->ne[2] * t->ne[3]; }

int n_dims(const Tensor* t) {
    for (int i = MAX_DIMS - 1; i >= 1; --i) {
        // Finds the last extent above 1, so inner ones still count: {5, 1, 3, 1} has 3 dimensions
        // and all ones has 1.
        if (t->ne[i] > 1) return i + 1;
    }
    return 1;
}

// Measures the span from the first byte to the end of the last element by stride, so gaps between
// rows count. F32 extents {3, 2} with strides {4, 16} give 4 + 2 * 4 + 1 * 16 = 28, not 24.
size_t nbytes(const Tensor* t) {
    for (int64_t n : t->ne) {
        // An empty tensor must leave here, as extent - 1 would wrap below.
        if (n <= 0) return 0;
    }
    const int64_t blck = blck_size(t->type);
    size_t bytes;
    if (blck == 1) {
        bytes = type_size(t->type);
        for (int i = 0; i < MAX_DIMS; ++i) bytes += size_t(t->ne[i] - 1) * t->nb[i];
    } else {
        // Blocks along ne[0] are counted whole: Q8_0 with {64, 2} gives 2 * 34 + 1 * 68 = 136.
        bytes = size_t(t->ne[0] / blck) * t->nb[0];
        for (int i = 1; i < MAX_DIMS; ++i) bytes += size_t(t->ne[i] - 1) * t->nb[i];
    }
    return bytes;
}

size_t element_size(const Tensor* t) { return type_size(t->type); }

bool is_contiguous(const Tensor* t) {
    size_t next = type_size(t->type);
    for (int i = 0; i < MAX_DIMS; ++i) {
        // The stride of an extent of 1 is never stepped over, so its value does not matter. A
        // transposed F32 tensor {2, 3} with strides {12, 4} fails at once, as 12 is not 4.
        if (t->ne[i] != 1 && t->nb[i] != next) return false;
        next *= size_t(i == 0 ? t->ne[0] / blck_size(t->type) : t->ne[i]);
    }
    return true;
}

bool are_same_shape(const Tensor* a, const Tensor* b) {
    for (int i = 0; i < MAX_DIMS; ++i) {
        if (a->ne[i] != b->ne[i]) return false;
    }
    return true;
}

bool can_repeat(const Tensor* a, const Tensor* b) {
    for (int i = 0; i < MAX_DIMS; ++i) {
        // Each extent of b must be a multiple of a's: {1, 4} repeats to {3, 8} but not to {3, 6}.
        // A zero in a matches only zero, which also avoids a division by zero.
        if (a->ne[i] == 0 ? b->ne[i] != 0 : b->ne[i] % a->ne[i] != 0) return false;
    }
    return true;
}

namespace {
std::chrono::steady_clock::time_point& time_origin() {
    // The first call fixes the origin and later ones leave it. A steady clock keeps intervals
    // right when the system time is changed.
    static std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    return origin;
}
}  // namespace

void time_init() { time_origin(); }

int64_t time_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - time_origin())
        .count();
}

// The division drops the remainder, so 1999 ns reads as 1 us.
int64_t time_us() { return time_ns() / 1000; }

int64_t time_ms() { return time_us() / 1000; }

}  // namespace tensor
