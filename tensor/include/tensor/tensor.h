// The tensor library: tensors, contexts, operations and graphs.
//
// A tensor has four extents ne[0..3], innermost first, and byte strides nb[0..3]; ne[0] is
// contiguous in memory for every freshly made tensor, but views and permutations can give any
// strides, and every operation honours them. Operations build a deferred graph: they record the
// op and its sources and return a new tensor; nothing is computed until a backend runs the graph.
//
// Nothing here throws or aborts. An argument that breaks an operation's rule logs
// "tensor: <op>: <reason>", records the first such message on the context and returns a poison
// tensor; a graph holding poison refuses to allocate or compute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "tensor/types.h"

namespace tensor {

constexpr int MAX_DIMS = 4;
constexpr int MAX_SRC = 13;
constexpr int MAX_OP_PARAMS = 16;

constexpr int ROPE_TYPE_NORM = 0;
constexpr int ROPE_TYPE_NEOX = 2;

enum class Op : int32_t {
    NONE,
    VIEW,
    RESHAPE,
    PERMUTE,
    TRANSPOSE,
    CPY,
    CONT,
    ADD,
    SUB,
    MUL,
    DIV,
    SCALE,
    SCALE_BIAS,
    STEP,
    TANH,
    SILU,
    SIN,
    COS,
    EXP,
    SQR,
    SUM,
    REPEAT,
    RMS_NORM,
    MUL_MAT,
    SOFT_MAX,
    ROPE,
    CONCAT,
    GET_ROWS,
    ARANGE,
    IM2COL,
    CONV_1D_DW,
    CONV_TRANSPOSE_1D,
    CONV_1D,
    SNAKE,
    SWIGLU,
    SNAKE_RESIDUAL_UNIT,
    ATTENTION,
    MUL_MAT_ID,
    ARGSORT,
    MAP_CUSTOM1,
    MAP_CUSTOM2,
    POISON,
    COUNT,
};

const char* op_name(Op op);

enum TensorFlag : int32_t {
    FLAG_INPUT = 1 << 0,
    FLAG_OUTPUT = 1 << 1,
    FLAG_CONSTANT = 1 << 2,
    FLAG_POISON = 1 << 3,
};

enum class Prec { DEFAULT, F32 };

struct Context;
struct Buffer;
struct ConstantData;

struct Tensor {
    Type type = Type::F32;
    int64_t ne[MAX_DIMS] = {1, 1, 1, 1};
    size_t nb[MAX_DIMS] = {0, 0, 0, 0};

    Op op = Op::NONE;
    int32_t op_params[MAX_OP_PARAMS] = {};
    int32_t flags = 0;
    Tensor* src[MAX_SRC] = {};

    Tensor* view_src = nullptr;  // the root tensor whose memory a view aliases
    size_t view_offs = 0;        // byte offset into view_src

    void* data = nullptr;
    Buffer* buffer = nullptr;
    std::string name;

    Context* ctx = nullptr;
    const ConstantData* constant = nullptr;  // host bytes of a constant leaf
};

struct InitParams {
    size_t mem_size = 0;
    void* mem_buffer = nullptr;
    bool no_alloc = true;
};

// --- contexts -----------------------------------------------------------------------------

Context* init(InitParams params);
void free(Context* ctx);
size_t tensor_overhead();
size_t graph_overhead();
size_t graph_overhead_custom(size_t size, bool grads);
// The first build error recorded on the context, or null.
const char* context_error(const Context* ctx);

// --- tensors ------------------------------------------------------------------------------

Tensor* new_tensor(Context* ctx, Type type, int n_dims, const int64_t* ne);
Tensor* new_tensor_1d(Context* ctx, Type type, int64_t ne0);
Tensor* new_tensor_2d(Context* ctx, Type type, int64_t ne0, int64_t ne1);
Tensor* new_tensor_3d(Context* ctx, Type type, int64_t ne0, int64_t ne1, int64_t ne2);
Tensor* new_tensor_4d(Context* ctx, Type type, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3);
// Same type and extents as t (which may live in another context), contiguous, unnamed, no data.
Tensor* dup_tensor(Context* ctx, const Tensor* t);

// A leaf whose bytes the context keeps a private copy of; every allocation that places it writes
// them in, compute never writes it, and backend_tensor_set refuses it.
Tensor* new_constant(Context* ctx, Type type, int n_dims, const int64_t* ne, const void* data);
Tensor* new_constant_1d(Context* ctx, Type type, int64_t ne0, const void* data);
Tensor* new_constant_2d(Context* ctx, Type type, int64_t ne0, int64_t ne1, const void* data);
Tensor* new_constant_f32(Context* ctx, float value);

Tensor* set_name(Tensor* t, const std::string& name);
const char* get_name(const Tensor* t);
Tensor* get_tensor(Context* ctx, const std::string& name);
Tensor* get_first_tensor(Context* ctx);
Tensor* get_next_tensor(Context* ctx, Tensor* t);
void set_input(Tensor* t);
void set_output(Tensor* t);

int64_t nelements(const Tensor* t);
int64_t nrows(const Tensor* t);
int n_dims(const Tensor* t);
size_t nbytes(const Tensor* t);
size_t element_size(const Tensor* t);
bool is_contiguous(const Tensor* t);
bool are_same_shape(const Tensor* a, const Tensor* b);
// Every b.ne[i] is a multiple of a.ne[i].
bool can_repeat(const Tensor* a, const Tensor* b);
bool is_poison(const Tensor* t);

// --- views, reshapes, permutations, copies (offsets and strides in bytes) ---------------------

Tensor* view_1d(Context* ctx, Tensor* a, int64_t ne0, size_t offset);
Tensor* view_2d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1, size_t nb1, size_t offset);
Tensor* view_3d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, size_t nb1, size_t nb2,
                size_t offset);
Tensor* view_4d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3, size_t nb1,
                size_t nb2, size_t nb3, size_t offset);
Tensor* reshape(Context* ctx, Tensor* a, const Tensor* shape);
Tensor* reshape_1d(Context* ctx, Tensor* a, int64_t ne0);
Tensor* reshape_2d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1);
Tensor* reshape_3d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1, int64_t ne2);
Tensor* reshape_4d(Context* ctx, Tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3);
// Moves dimension i to position ax_i.
Tensor* permute(Context* ctx, Tensor* a, int ax0, int ax1, int ax2, int ax3);
Tensor* transpose(Context* ctx, Tensor* a);
Tensor* cont(Context* ctx, Tensor* a);
// Writes a's elements in logical order into b, converting; the result is a view of b.
Tensor* cpy(Context* ctx, Tensor* a, Tensor* b);
Tensor* cast(Context* ctx, Tensor* a, Type type);

// --- elementwise and reductions ---------------------------------------------------------------

// b repeats into a's shape; the result has a's type and shape.
Tensor* add(Context* ctx, Tensor* a, Tensor* b);
Tensor* sub(Context* ctx, Tensor* a, Tensor* b);
Tensor* mul(Context* ctx, Tensor* a, Tensor* b);
Tensor* div(Context* ctx, Tensor* a, Tensor* b);
Tensor* scale(Context* ctx, Tensor* a, float s);
Tensor* scale_bias(Context* ctx, Tensor* a, float s, float b);
Tensor* step(Context* ctx, Tensor* a);
Tensor* tanh(Context* ctx, Tensor* a);
Tensor* silu(Context* ctx, Tensor* a);
Tensor* sin(Context* ctx, Tensor* a);
Tensor* cos(Context* ctx, Tensor* a);
Tensor* exp(Context* ctx, Tensor* a);
Tensor* sqr(Context* ctx, Tensor* a);
// F32 [1], accumulated in double.
Tensor* sum(Context* ctx, Tensor* a);
// Tiles a to b's shape; b's data is never read.
Tensor* repeat(Context* ctx, Tensor* a, Tensor* b);
Tensor* rms_norm(Context* ctx, Tensor* a, float eps);
// mul(rms_norm(a, eps), weight) with the same bits, in one pass when weight is one F32 row as wide
// as a's rows; other weights get the two ops.
Tensor* rms_norm_mul(Context* ctx, Tensor* a, Tensor* weight, float eps);
// The snake activation x + sin(alpha_c x)^2 / (alpha_c + eps) in one pass: x F32 [T, C, ...] with
// contiguous rows, alpha F32 holding C contiguous values, one per channel (x's dimension 1).
Tensor* snake(Context* ctx, Tensor* x, Tensor* alpha, float eps);
// snake(x * scale + shift, alpha, eps) in one pass, with the bits of mul, add and snake one after
// another: scale and shift F32 holding one value per channel, contiguously, like alpha.
Tensor* affine_snake(Context* ctx, Tensor* x, Tensor* scale, Tensor* shift, Tensor* alpha, float eps);
// silu(a) * b in one pass, with the bits of the two ops apart: a and b F32 of one shape with
// contiguous rows.
Tensor* swiglu_split(Context* ctx, Tensor* a, Tensor* b);

// --- matrix product, softmax, rotary embedding -------------------------------------------------

// a [K, M, A2, A3] (F32, F16, BF16, Q8_0), b [K, N, B2, B3] -> F32 [M, N, B2, B3];
// each run of B2/A2 b-planes shares one a-plane.
Tensor* mul_mat(Context* ctx, Tensor* a, Tensor* b);
void mul_mat_set_prec(Tensor* t, Prec prec);
// add(mul_mat(a, b), c) with the same bits in one node, c added to each piece of the product as it is
// finished: c F32 of the product's shape with contiguous rows (a residual stream, say). With a scale
// other than 1, add(c, scale(mul_mat(a, b), scale)) with the same bits (a scaled residual branch).
Tensor* mul_mat_add(Context* ctx, Tensor* a, Tensor* b, Tensor* c, float scale = 1.0f);
// swiglu_split(mul_mat(gate, b), mul_mat(up, b)) with the same bits in one node: each piece of the
// gate's product is activated by the matching piece of the up product while both are in cache. gate
// and up of one type and shape.
Tensor* mul_mat_swiglu(Context* ctx, Tensor* gate, Tensor* up, Tensor* b);
// The products of up to three weights with one b in one node, their rows stacked in the order given
// (the queries', keys' and values' projections, say): F32 [M0 + M1 + M2, N, B2, B3], each weight's
// rows with the bits of its own mul_mat. Weights 2D, of one type and K; b as for mul_mat.
Tensor* mul_mat_stacked(Context* ctx, std::initializer_list<Tensor*> weights, Tensor* b);
// The sources of a stacked product's second and third weights (src[2] is an addend, src[3] up weights).
constexpr int MUL_MAT_STACKED_SRC[] = {4, 5};

// a F32 [n_kv, n_rows, H, S]; mask null or F16/F32 [n_kv, R >= n_rows, M2, M3]; max_bias 0.
Tensor* soft_max_ext(Context* ctx, Tensor* a, Tensor* mask, float scale, float max_bias);
Tensor* soft_max(Context* ctx, Tensor* a);

// a [D, H, T, 1], pos I32 [T], c null or F32 frequency factors (>= n_dims/2 entries).
Tensor* rope_ext(Context* ctx, Tensor* a, Tensor* pos, Tensor* c, int n_dims, int mode, int n_ctx_orig,
                 float freq_base, float freq_scale, float ext_factor, float attn_factor, float beta_fast,
                 float beta_slow);

// Attention of queries q F32 [D, H, n] over keys k and values v [D, L, H_kv], both F32 or both F16
// as a key/value cache stores them (H a multiple of H_kv; query head h reads key head
// h / (H / H_kv)) in one node that never holds the scores:
// softmax(scale * k·q + mask) over the L keys weighs the values. mask is null or F16/F32 [L, >= n]
// (row i for query i). The result is F32 [D, H, n]. Each element of q, k and v is read with its
// strides; rows must be contiguous.
Tensor* attention(Context* ctx, Tensor* q, Tensor* k, Tensor* v, Tensor* mask, float scale);

// The rotary positions of an attention that rotates its queries and keys as it reads them, with
// rope_ext's parameters; query i sits at q_positions[i], key j at k_positions[j] (both I32).
struct AttentionRope {
    Tensor* q_positions = nullptr;
    Tensor* k_positions = nullptr;
    Tensor* factors = nullptr;  // null or F32 frequency factors (>= n_dims/2 entries)
    int n_dims = 0;
    int mode = ROPE_TYPE_NEOX;
    int n_ctx_orig = 0;
    float freq_base = 10000.0f, freq_scale = 1.0f, ext_factor = 0.0f, attn_factor = 1.0f;
    float beta_fast = 32.0f, beta_slow = 1.0f;
};
// attention of rope_ext(q) over rope_ext(k) and v in one node, with the bits of those three nodes:
// the rope node between a projection and its attention, and the wait for it, go. k must be F32.
Tensor* attention_rope(Context* ctx, Tensor* q, Tensor* k, Tensor* v, Tensor* mask, float scale,
                       const AttentionRope& rope);

// The product of each column with a matrix of its own choosing: as [K, M, n_as] (F32, F16, BF16,
// Q8_0), b F32 [K, 1 or k, T], ids I32 [k, T] with any strides -> F32 [M, k, T], where column
// (e, t) is as[:, :, ids[e, t]] times b[:, e (or 0), t]. Each column has the bits of mul_mat of its
// matrix and column alone, whatever the other ids and wherever the matrix sits. An id outside
// [0, n_as) fails the compute with an error line and no matrix is read.
Tensor* mul_mat_id(Context* ctx, Tensor* as, Tensor* b, Tensor* ids);

// Not provided: always poisons.
Tensor* flash_attn_ext(Context* ctx, Tensor* q, Tensor* k, Tensor* v, Tensor* mask, float scale,
                       float max_bias, float logit_softcap);

// --- shape operations ---------------------------------------------------------------------------

Tensor* concat(Context* ctx, Tensor* a, Tensor* b, int dim);
// a [E, R, A2, A3], b I32 [k] or [k, A2, A3] -> F32 [E, k, A2, A3].
Tensor* get_rows(Context* ctx, Tensor* a, Tensor* b);
Tensor* arange(Context* ctx, float start, float stop, float step);

enum class SortOrder : int32_t { ASC, DESC };
// The indices that sort each F32 row, as I32 of a's shape; equal values keep the lower index first.
Tensor* argsort(Context* ctx, Tensor* a, SortOrder order);
// The indices of each row's k largest values, largest first, as I32 [k, rows...]; ties as argsort.
Tensor* top_k(Context* ctx, Tensor* a, int k);

// --- custom operations --------------------------------------------------------------------------

// Runs fun on n_tasks threads (-1: as many as the compute uses) once the sources are computed; each
// call gets its index ith of nth. The result has a's type and shape. An exception leaving fun fails
// the compute with one error line.
using CustomOp1 = void (*)(Tensor* dst, const Tensor* a, int ith, int nth, void* userdata);
using CustomOp2 = void (*)(Tensor* dst, const Tensor* a, const Tensor* b, int ith, int nth, void* userdata);
constexpr int N_TASKS_MAX = -1;
Tensor* map_custom1(Context* ctx, Tensor* a, CustomOp1 fun, int n_tasks, void* userdata);
Tensor* map_custom2(Context* ctx, Tensor* a, Tensor* b, CustomOp2 fun, int n_tasks, void* userdata);

// --- convolutions (1-D) ------------------------------------------------------------------------

// Only a's shape counts (K = a.ne0, C_in = a.ne1); b [T, C_in, N] -> [K*C_in, T_out, N].
Tensor* im2col(Context* ctx, Tensor* a, Tensor* b, int s0, int s1, int p0, int p1, int d0, int d1, bool is_2D,
               Type dst_type);
// In the convolutions below, bias is null or F32 holding one value per output channel, contiguously; it is
// added to each output as it is written, with the rounding of a separate add after the convolution.
// a [K, 1, C] depthwise weight, b F32 [T, C] -> F32 [T_out, C, 1].
Tensor* conv_1d_dw(Context* ctx, Tensor* a, Tensor* b, int s0, int p0, int d0, Tensor* bias = nullptr);
// a [K, C_out, C_in], b F32 [T, C_in] -> F32 [(T-1)*s0 + K, C_out].
Tensor* conv_transpose_1d(Context* ctx, Tensor* a, Tensor* b, int s0, int p0, int d0, Tensor* bias = nullptr);
// a [K, C_in, C_out] (F32, F16, BF16), b F32 [T, C_in, N] -> F32 [T_out, C_out, N], T_out as im2col;
// the values of im2col followed by mul_mat, in one node that never holds the [K*C_in, T_out] patches.
Tensor* conv_1d(Context* ctx, Tensor* a, Tensor* b, int s0, int p0, int d0, Tensor* bias = nullptr);
// snake(conv_1d(a, b, s0, p0, d0, bias), alpha, eps), the activation applied to each output tile while it
// is still in cache: alpha F32, one value per output channel, contiguously.
Tensor* conv_1d_snake(Context* ctx, Tensor* a, Tensor* b, int s0, int p0, int d0, Tensor* bias, Tensor* alpha,
                      float eps);
// The residual unit of a snake-activated convolution stack, one node that never holds its inner signals:
// x + conv_1d(p, snake(conv_1d_dw(dw, snake(x, alpha1), causal, d) + dw_bias, alpha2)) + p_bias, where the
// depthwise convolution sees (K - 1) * d zeros before x and yields x's length. x F32 [T, C] with
// contiguous rows; dw [K, 1, C] and p [1, C, C] F32, F16 or BF16; alphas and biases F32, one value per
// channel contiguously (biases may be null). Each output has the bits of those ops one after another.
// With then.alpha, the unit's output goes on through affine_snake(., then.scale, then.shift, then.alpha,
// eps) while it is in cache; a null scale counts as 1 and a null shift as 0, and with both null it is
// snake(., then.alpha, eps).
struct ThenSnake {
    Tensor* scale = nullptr;
    Tensor* shift = nullptr;
    Tensor* alpha = nullptr;
};
// With next.weight, the output (after then) goes on through the one-by-one convolution that follows
// the unit, as conv_1d_snake(next.weight, ., 1, 0, 1, next.bias, next.alpha, eps) would take it: weight
// [1, C, C] F32, F16 or BF16, bias null or F32 and alpha F32, one per channel. Only its result leaves
// the node, with the bits of the two nodes.
struct ThenPointwise {
    Tensor* weight = nullptr;
    Tensor* bias = nullptr;
    Tensor* alpha = nullptr;
};
Tensor* snake_residual_unit(Context* ctx, Tensor* x, Tensor* alpha1, Tensor* dw, Tensor* dw_bias, Tensor* alpha2,
                            Tensor* p, Tensor* p_bias, int d, float eps, const ThenSnake& then = {},
                            const ThenPointwise& next = {});

// --- graphs ------------------------------------------------------------------------------------

struct Graph;

constexpr int DEFAULT_GRAPH_SIZE = 2048;

Graph* new_graph(Context* ctx);
Graph* new_graph_custom(Context* ctx, size_t size, bool grads);
void build_forward_expand(Graph* g, Tensor* t);
int graph_n_nodes(const Graph* g);
// Negative i counts from the end.
Tensor* graph_node(Graph* g, int i);
int graph_n_leafs(const Graph* g);
Tensor* graph_leaf(Graph* g, int i);
bool graph_overflowed(const Graph* g);

// --- time --------------------------------------------------------------------------------------

void time_init();
int64_t time_ns();
int64_t time_us();
int64_t time_ms();

}  // namespace tensor
