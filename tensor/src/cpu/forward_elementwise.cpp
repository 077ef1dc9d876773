#include <cmath>
#include <cstring>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/rows.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

namespace {

constexpr int64_t kRowGrain = 8;

bool is_f32_rows(const Tensor* t) { return t->type == Type::F32 && t->nb[0] == sizeof(float); }

template <typename F>
void apply_binary(float* out, const float* a, const float* b, int64_t n, int64_t nb_len, F f) {
    if (nb_len == n) {
        for (int64_t i = 0; i < n; ++i) out[i] = f(a[i], b[i]);
        return;
    }
    for (int64_t start = 0; start < n; start += nb_len) {
        for (int64_t i = 0; i < nb_len; ++i) out[start + i] = f(a[start + i], b[i]);
    }
}

template <typename F>
void binary_rows(const ComputeParams& params, Tensor* dst, F f) {
    const Tensor* a = dst->src[0];
    const Tensor* b = dst->src[1];
    const int64_t ne0 = dst->ne[0];
    const int64_t ne10 = b->ne[0];
    const bool direct = is_f32_rows(a) && is_f32_rows(b) && dst->type == Type::F32;
    ThreadPool::instance().parallel_for(nrows(dst), kRowGrain, params.n_threads, [&](int64_t begin, int64_t end) {
        std::vector<float> ta(direct ? 0 : size_t(ne0)), tb(direct ? 0 : size_t(ne10));
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            const uint8_t* arow = row_ptr(a, i1, i2, i3);
            const uint8_t* brow = row_ptr(b, i1 % b->ne[1], i2 % b->ne[2], i3 % b->ne[3]);
            uint8_t* drow = row_ptr(dst, i1, i2, i3);
            if (direct) {
                apply_binary(reinterpret_cast<float*>(drow), reinterpret_cast<const float*>(arow),
                             reinterpret_cast<const float*>(brow), ne0, ne10, f);
                continue;
            }
            load_row(a->type, arow, a->nb[0], ne0, ta.data());
            load_row(b->type, brow, b->nb[0], ne10, tb.data());
            apply_binary(ta.data(), ta.data(), tb.data(), ne0, ne10, f);
            store_row(dst->type, ta.data(), ne0, drow, dst->nb[0]);
        }
    });
}

template <typename F>
void unary_rows(const ComputeParams& params, Tensor* dst, F f) {
    const Tensor* a = dst->src[0];
    const int64_t ne0 = dst->ne[0];
    const bool direct = is_f32_rows(a) && dst->type == Type::F32;
    ThreadPool::instance().parallel_for(nrows(dst), kRowGrain, params.n_threads, [&](int64_t begin, int64_t end) {
        std::vector<float> tmp(direct ? 0 : size_t(ne0));
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            const uint8_t* arow = row_ptr(a, i1, i2, i3);
            uint8_t* drow = row_ptr(dst, i1, i2, i3);
            if (direct) {
                const auto* x = reinterpret_cast<const float*>(arow);
                auto* y = reinterpret_cast<float*>(drow);
                for (int64_t i = 0; i < ne0; ++i) y[i] = f(x[i]);
                continue;
            }
            load_row(a->type, arow, a->nb[0], ne0, tmp.data());
            for (int64_t i = 0; i < ne0; ++i) tmp[size_t(i)] = f(tmp[size_t(i)]);
            store_row(dst->type, tmp.data(), ne0, drow, dst->nb[0]);
        }
    });
}

}  // namespace

bool forward_binary(const ComputeParams& params, Tensor* dst, std::string& error) {
    switch (dst->op) {
        case Op::ADD: binary_rows(params, dst, [](float x, float y) { return x + y; }); return true;
        case Op::SUB: binary_rows(params, dst, [](float x, float y) { return x - y; }); return true;
        case Op::MUL: binary_rows(params, dst, [](float x, float y) { return x * y; }); return true;
        case Op::DIV: binary_rows(params, dst, [](float x, float y) { return x / y; }); return true;
        default: error = "not a binary op"; return false;
    }
}

bool forward_unary(const ComputeParams& params, Tensor* dst, std::string& error) {
    const float s = get_op_param<float>(dst, 0);
    const float b = get_op_param<float>(dst, 1);
    switch (dst->op) {
        case Op::SCALE: unary_rows(params, dst, [s](float x) { return s * x; }); return true;
        case Op::SCALE_BIAS: unary_rows(params, dst, [s, b](float x) { return s * x + b; }); return true;
        case Op::STEP: unary_rows(params, dst, [](float x) { return x > 0.0f ? 1.0f : 0.0f; }); return true;
        case Op::TANH: unary_rows(params, dst, [](float x) { return std::tanh(x); }); return true;
        case Op::SILU: unary_rows(params, dst, [](float x) { return x / (1.0f + std::exp(-x)); }); return true;
        case Op::SIN: unary_rows(params, dst, [](float x) { return std::sin(x); }); return true;
        case Op::COS: unary_rows(params, dst, [](float x) { return std::cos(x); }); return true;
        case Op::EXP: unary_rows(params, dst, [](float x) { return std::exp(x); }); return true;
        case Op::SQR: unary_rows(params, dst, [](float x) { return x * x; }); return true;
        default: error = "not a unary op"; return false;
    }
}

bool forward_sum(const ComputeParams&, Tensor* dst, std::string&) {
    const Tensor* a = dst->src[0];
    std::vector<float> tmp(size_t(a->ne[0]));
    double total = 0.0;
    for (int64_t r = 0; r < nrows(a); ++r) {
        int64_t i1, i2, i3;
        unravel_row(r, a->ne, i1, i2, i3);
        load_row(a->type, row_ptr(a, i1, i2, i3), a->nb[0], a->ne[0], tmp.data());
        for (float v : tmp) total += double(v);
    }
    *static_cast<float*>(dst->data) = float(total);
    return true;
}

bool forward_repeat(const ComputeParams& params, Tensor* dst, std::string&) {
    const Tensor* a = dst->src[0];
    const int64_t ne0 = dst->ne[0];
    const int64_t ne00 = a->ne[0];
    const size_t esize = type_size(dst->type);
    ThreadPool::instance().parallel_for(nrows(dst), kRowGrain, params.n_threads, [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            const uint8_t* arow = row_ptr(a, i1 % a->ne[1], i2 % a->ne[2], i3 % a->ne[3]);
            uint8_t* drow = row_ptr(dst, i1, i2, i3);
            for (int64_t i = 0; i < ne0; ++i) std::memcpy(drow + i * esize, arow + (i % ne00) * a->nb[0], esize);
        }
    });
    return true;
}

bool forward_rms_norm(const ComputeParams& params, Tensor* dst, std::string&) {
    const Tensor* a = dst->src[0];
    const float eps = get_op_param<float>(dst, 0);
    const int64_t ne0 = a->ne[0];
    ThreadPool::instance().parallel_for(nrows(dst), kRowGrain, params.n_threads, [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            int64_t i1, i2, i3;
            unravel_row(r, dst->ne, i1, i2, i3);
            const auto* x = reinterpret_cast<const float*>(row_ptr(a, i1, i2, i3));
            auto* y = reinterpret_cast<float*>(row_ptr(dst, i1, i2, i3));
            double sum = 0.0;
            for (int64_t i = 0; i < ne0; ++i) sum += double(x[i]) * double(x[i]);
            const float mean = float(sum / double(ne0));
            const float factor = 1.0f / std::sqrt(mean + eps);
            for (int64_t i = 0; i < ne0; ++i) y[i] = x[i] * factor;
        }
    });
    return true;
}

}  // namespace tensor::cpu
