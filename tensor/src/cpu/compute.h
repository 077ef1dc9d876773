// Forward computation of each operation on the CPU.
#pragma once

#include <string>

#include "tensor/tensor.h"

namespace tensor::cpu {

// Passed by const reference through compute_forward, so one node's computation cannot change the
// settings for the next.
struct ComputeParams {
    // A default-constructed ComputeParams asks for a single thread; a caller that wants more must
    // set this.
    int n_threads = 1;
};

// Computes one graph node; false with `error` set when the node cannot be computed.
bool compute_forward(const ComputeParams& params, Tensor* node, std::string& error);

// These share compute_forward's signature so that its switch can return their result directly:
// false means failure, with the reason expected in error. dst is the graph node itself, so op and
// inputs have to be reached through it.
bool forward_dup(const ComputeParams& params, Tensor* dst, std::string& error);  // cpy and cont
// Serves ADD, SUB, MUL and DIV, so it must branch on dst->op.
bool forward_binary(const ComputeParams& params, Tensor* dst, std::string& error);
// Serves SCALE, SCALE_BIAS, STEP, TANH, SILU, SIN, COS, EXP and SQR; a new op of this kind needs a
// case in compute_forward as well.
bool forward_unary(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_sum(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_repeat(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_rms_norm(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_mul_mat(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_soft_max(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_rope(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_concat(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_get_rows(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_arange(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_im2col(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_conv_1d_dw(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_conv_transpose_1d(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_conv_1d(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_snake(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_swiglu(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_snake_residual_unit(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_attention(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_mul_mat_id(const ComputeParams& params, Tensor* dst, std::string& error);
bool forward_argsort(const ComputeParams& params, Tensor* dst, std::string& error);
// Takes both MAP_CUSTOM1 and MAP_CUSTOM2.
bool forward_map_custom(const ComputeParams& params, Tensor* dst, std::string& error);

}  // namespace tensor::cpu
