/*
 * Sends one graph node to the forward function for its op and returns that function's verdict
 * unchanged. params and error pass straight through, so the failure text comes from the chosen
 * function, and the switch writes error itself just for an op without a case. Ops that share a
 * function arrive there with the same arguments, so the callee has to tell them apart from the
 * node.
 */
#include "cpu/compute.h"

namespace tensor::cpu {

bool compute_forward(const ComputeParams& params, Tensor* node, std::string& error) {
    switch (node->op) {
        case Op::CPY:
        case Op::CONT: return forward_dup(params, node, error);
        case Op::ADD:
        case Op::SUB:
        case Op::MUL:
        case Op::DIV: return forward_binary(params, node, error);
        // Nine one-to-one mappings share forward_unary, which gets no separate op argument and
        // must look at node->op.
        case Op::SCALE:
        case Op::SCALE_BIAS:
        case Op::STEP:
        case Op::TANH:
        case Op::SILU:
        case Op::SIN:
        case Op::COS:
        case Op::EXP:
        case Op::SQR: return forward_unary(params, node, error);
        case Op::SUM: return forward_sum(params, node, error);
        case Op::REPEAT: return forward_repeat(params, node, error);
        case Op::RMS_NORM: return forward_rms_norm(params, node, error);
        case Op::MUL_MAT: return forward_mul_mat(params, node, error);
        case Op::SOFT_MAX: return forward_soft_max(params, node, error);
        case Op::ROPE: return forward_rope(params, node, error);
        case Op::CONCAT: return forward_concat(params, node, error);
        case Op::GET_ROWS: return forward_get_rows(params, node, error);
        case Op::ARANGE: return forward_arange(params, node, error);
        case Op::IM2COL: return forward_im2col(params, node, error);
        case Op::CONV_1D_DW: return forward_conv_1d_dw(params, node, error);
        case Op::CONV_TRANSPOSE_1D: return forward_conv_transpose_1d(params, node, error);
        case Op::CONV_1D: return forward_conv_1d(params, node, error);
        case Op::SNAKE: return forward_snake(params, node, error);
        case Op::SWIGLU: return forward_swiglu(params, node, error);
        case Op::SNAKE_RESIDUAL_UNIT: return forward_snake_residual_unit(params, node, error);
        case Op::ATTENTION: return forward_attention(params, node, error);
        case Op::MUL_MAT_ID: return forward_mul_mat_id(params, node, error);
        case Op::ARGSORT: return forward_argsort(params, node, error);
        case Op::MAP_CUSTOM1:
        case Op::MAP_CUSTOM2: return forward_map_custom(params, node, error);
        // Because of this default, a compiler's switch warning stays silent about a newly added
        // op; without a case above it fails here at run time, with its name in the error.
        default: error = std::string("no forward for op ") + op_name(node->op); return false;
    }
}

}  // namespace tensor::cpu
