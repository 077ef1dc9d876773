/*
 * Copies the embedding rows of given tokens out of the model as floats. Each row is fetched in its
 * stored type through the backend, so the tensor need not be in plain memory, and is then
 * converted with that type's to_float.
 */
#include <cstdlib>
#include <vector>

#include "log_internal.h"
#include "model.h"
#include "tensor/backend.h"

namespace lm {

namespace {

constexpr const char* kWho = "llama_model_token_embd";

}  // namespace

// out needs room for n_tokens * n_embd floats. Returns 0 on success and -1 on failure.
int32_t model_token_embd(const Model* model, const Token* tokens, int32_t n_tokens, float* out) {
    if (n_tokens <= 0 || !model || !tokens || !out) return -1;
    const tensor::Tensor* t = model->tok_embd;
    if (!t) {
        LM_LOG_ERROR("%s: 模型没有 token_embd 张量\n", kWho);
        return -1;
    }
    // Read at every call, by presence alone.
    const bool debug = std::getenv("ZV_TOKEN_EMBD_DEBUG") != nullptr;
    const char* type = tensor::type_name(t->type);
    if (debug) {
        LM_LOG_INFO("%s: type=%s ne=[%lld,%lld] nb=[%zu,%zu]\n", kWho, type, (long long)t->ne[0], (long long)t->ne[1],
                    t->nb[0], t->nb[1]);
    }
    const tensor::TypeTraits* traits = tensor::get_type_traits(t->type);
    if (!traits || !traits->to_float) {
        LM_LOG_ERROR("%s: 类型 %s 没有 to_float，无法反量化\n", kWho, type);
        return -1;
    }
    const long long n_vocab = t->ne[1];
    if (debug) {
        LM_LOG_INFO("%s: type=%s ne=[%lld,%lld] nb=[%zu,%zu] view_offs=%zu data=%p n_vocab=%lld\n", kWho, type,
                    (long long)t->ne[0], (long long)t->ne[1], t->nb[0], t->nb[1], t->view_offs, t->data, n_vocab);
    }
    const size_t row_size = t->nb[1];
    // Holds one row in its stored form and is reused for each token.
    std::vector<uint8_t> row(row_size, 0);
    const int64_t n_embd = model->hp.n_embd;
    for (int32_t i = 0; i < n_tokens; ++i) {
        // Ids are checked as the loop reaches them, so after a -1 here the rows of earlier tokens
        // have already been written to out.
        if (tokens[i] < 0 || tokens[i] >= n_vocab) {
            LM_LOG_ERROR("%s: token %d 越界（n_vocab = %lld）\n", kWho, tokens[i], n_vocab);
            return -1;
        }
        tensor::backend_tensor_get(t, row.data(), size_t(tokens[i]) * row_size, row_size);
        traits->to_float(row.data(), out, n_embd);
        out += n_embd;
    }
    return 0;
}

}  // namespace lm
