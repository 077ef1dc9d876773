/*
 * Builds small pieces of a transformer's tensor graph: linear layers with optional bias, position
 * indices, and the attention mask for two branches laid end to end in one sequence. The pair
 * positions and the pair mask belong together, since both assume the first branch fills columns 0
 * to branch_len - 1 and the second the rest. Rope factors come from the weight store or a built-in
 * list, and are then uploaded to a backend as a tensor of their own.
 */
#include <cmath>
#include <vector>

#include "lm/common_log.h"
#include "voxcpm2_transformer.h"
#include "voxcpm2_weight_store.h"

// A null bias returns x itself, so no node is added. Otherwise the bias becomes one column of n
// values with every further dimension 1, which lets the addition repeat it over the columns of x.
tensor::Tensor* voxcpm2_add_bias(tensor::Context* ctx, tensor::Tensor* x, tensor::Tensor* bias) {
    if (!bias) return x;
    tensor::Tensor* b = bias;
    const int64_t n = tensor::nelements(bias);
    switch (tensor::n_dims(x)) {
        case 2: b = tensor::reshape_2d(ctx, b, n, 1); break;
        case 3: b = tensor::reshape_3d(ctx, b, n, 1, 1); break;
        case 4: b = tensor::reshape_4d(ctx, b, n, 1, 1, 1); break;
        default: break;
    }
    // The bias may be stored in another type than x, so it is cast to the type of x before the
    // addition.
    if (b->type != x->type) b = tensor::cast(ctx, b, x->type);
    return tensor::add(ctx, x, b);
}

tensor::Tensor* voxcpm2_linear(tensor::Context* ctx, tensor::Tensor* weight, tensor::Tensor* bias, tensor::Tensor* x) {
    return voxcpm2_add_bias(ctx, tensor::mul_mat(ctx, weight, x), bias);
}

tensor::Tensor* voxcpm2_build_positions(tensor::Context* ctx, int n, int first) {
    std::vector<int32_t> pos(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) pos[size_t(i)] = first + i;
    return tensor::new_constant_1d(ctx, tensor::Type::I32, n, pos.data());
}

// Numbers both branches alike, because the index wraps at branch_len. With branch_len 3 and first
// 5 the result is 5, 6, 7, 5, 6, 7.
tensor::Tensor* voxcpm2_build_cfg_pair_positions(tensor::Context* ctx, int branch_len, int first) {
    std::vector<int32_t> pos(static_cast<size_t>(2 * branch_len));
    for (int i = 0; i < 2 * branch_len; ++i) pos[size_t(i)] = first + i % branch_len;
    return tensor::new_constant_1d(ctx, tensor::Type::I32, 2 * branch_len, pos.data());
}

tensor::Tensor* voxcpm2_build_cfg_pair_attention_mask(tensor::Context* ctx, int branch_len, int queries) {
    // A negative count means every position of a branch is a query.
    const int count = queries < 0 ? branch_len : queries;
    const int n = 2 * branch_len;
    // Rows are rounded up to a multiple of 256, so 2 * 100 queries give 256 rows. The rows past 2
    // * count stay 0 and block nothing.
    const int rows = (2 * count + 255) / 256 * 256;
    const tensor::fp16_t blocked = tensor::fp32_to_fp16(-1e9f);
    std::vector<tensor::fp16_t> mask(size_t(n) * size_t(rows), 0);
    for (int r = 0; r < 2 * count; ++r) {
        const bool second = r >= count;
        for (int j = 0; j < n; ++j) {
            // Blocks a column whose branch differs from the row's. With branch_len 3 and one query
            // per branch, row 0 keeps columns 0 to 2 and row 1 keeps columns 3 to 5.
            if ((j >= branch_len) != second) mask[size_t(r) * size_t(n) + size_t(j)] = blocked;
        }
    }
    return tensor::new_constant_2d(ctx, tensor::Type::F16, n, rows, mask.data());
}

const std::vector<float>& voxcpm2_get_rope_factors() {
    static const std::vector<float> factors = {
        0.9977997f, 1.0146583f, 1.034968f,  1.0594293f, 1.0888815f, 1.1243302f, 1.166977f,  1.2182568f,
        1.2798772f, 1.3538667f, 1.4426259f, 1.5489854f, 1.6762658f, 1.8283408f, 2.0096955f, 2.225479f,
        2.4815364f, 2.784416f,  3.1413288f, 3.5600479f, 4.0487194f, 4.6155696f, 5.2684817f, 6.0144386f,
        6.85883f,   7.8046684f, 8.8517685f, 9.996005f,  11.228766f, 12.536757f, 13.902258f, 15.303885f,
        16.717838f, 18.119465f, 19.484964f, 20.792957f, 22.025719f, 23.169954f, 24.217054f, 25.162893f,
        26.007284f, 26.75324f,  27.406153f, 27.973003f, 28.461676f, 28.880394f, 29.237307f, 29.540186f,
        29.796244f, 30.012028f, 30.193382f, 30.345457f, 30.472738f, 30.579098f, 30.667856f, 30.741846f,
        30.803467f, 30.854746f, 30.897392f, 30.93284f,  30.962294f, 30.986755f, 31.007065f, 31.023924f,
    };
    return factors;
}

// A missing key, another element type and an empty array all lead to the built-in list, with one
// warning.
std::vector<float> voxcpm2_load_rope_factors(const VoxCPM2GGUFWeightStore& store) {
    std::vector<float> factors;
    if (store.get_f32_array("voxcpm.rope.long_factor", factors) && !factors.empty()) return factors;
    lm::log_wrn("VoxCPM2Transformer: using hardcoded rope factors (not found in GGUF)\n");
    return voxcpm2_get_rope_factors();
}

// On success the caller holds both the context and the buffer behind the returned tensor. On
// failure all three are null, and a context already made is freed here.
tensor::Tensor* voxcpm2_build_freq_factors(const std::vector<float>& factors, tensor::Backend* backend,
                                           tensor::Context*& out_ctx, tensor::Buffer*& out_buffer) {
    out_ctx = nullptr;
    out_buffer = nullptr;
    if (factors.empty() || !backend) return nullptr;
    const size_t bytes = factors.size() * sizeof(float) + tensor::tensor_overhead() + 256;
    tensor::Context* ctx = tensor::init({bytes, nullptr, true});
    if (!ctx) return nullptr;
    tensor::Tensor* t = tensor::new_tensor_1d(ctx, tensor::Type::F32, int64_t(factors.size()));
    tensor::Buffer* buffer = tensor::backend_alloc_ctx_tensors_from_buft(ctx, tensor::backend_get_default_buffer_type(backend));
    if (!buffer) {
        tensor::free(ctx);
        return nullptr;
    }
    tensor::backend_buffer_set_usage(buffer, tensor::BufferUsage::WEIGHTS);
    tensor::backend_tensor_set(t, factors.data(), 0, factors.size() * sizeof(float));
    out_ctx = ctx;
    out_buffer = buffer;
    return t;
}

float voxcpm2_rope_attn_factor(int64_t length, int32_t train_ctx) {
    // Below 2 the logarithm of train_ctx would be zero or undefined, and it is the divisor below.
    if (train_ctx < 2 || length <= train_ctx) return 1.0f;
    const double c = double(train_ctx);
    // For train_ctx 1024 and length 2048 this is sqrt(1 + ln 2 / ln 1024) = sqrt(1.1), about
    // 1.049.
    return float(std::sqrt(1.0 + std::log(double(length) / c) / std::log(c)));
}
