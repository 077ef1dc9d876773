/*
 * Creates and destroys contexts and answers the small calls that read or change one.
 * init_from_model checks and clamps the parameters, then builds the slot runtime if the model has
 * a slot bank, the compute backend and the key/value memory. The steps share one error text: once
 * it is set the memory is not created, and the half-built context is deleted and null returned.
 * The expert controls further down pass through to the slot runtime when there is one.
 */
#include "context.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "log_internal.h"

namespace lm {

namespace {

constexpr uint32_t kMaxContext = 1'048'576;

bool create_memory(Context& ctx, std::string& error) {
    const Hparams& hp = ctx.model->hp;
    Memory& mem = ctx.memory;
    // This context holds descriptors only; the data of all layers comes from the single buffer
    // allocated below.
    mem.ctx = tensor::init({0, nullptr, true});
    // Values per position: with a head_dim of 64 and 4 key/value heads, a row has 256.
    const int64_t width = int64_t(hp.head_dim) * hp.n_head_kv;
    for (uint32_t il = 0; il < hp.n_layer; ++il) {
        mem.k.push_back(tensor::new_tensor_2d(mem.ctx, ctx.params.type_k, width, ctx.params.n_ctx));
        mem.v.push_back(tensor::new_tensor_2d(mem.ctx, ctx.params.type_v, width, ctx.params.n_ctx));
    }
    mem.buffer = tensor::backend_alloc_ctx_tensors_from_buft(mem.ctx, tensor::backend_cpu_buffer_type());
    // The comma sets the error and returns false. What was built so far stays in mem for its
    // destructor.
    if (!mem.buffer) return error = "cannot allocate the key/value memory", false;
    return true;
}

void create_slot_runtime(Context& ctx, std::string& error) {
    try {
        // The constructor reports failure by throwing; turned into text here, it leaves
        // moe_runtime null and does not reach the caller of init_from_model.
        ctx.moe_runtime = std::make_unique<moe_slot_runtime>(*ctx.model);
    } catch (const std::exception& e) {
        error = e.what();
    }
}

std::string params_error(const Model* model, const ContextParams& p) {
    // Must come first, since the next check reads the model. The caller also relies on an empty
    // result to use the model without testing it again.
    if (!model) return "no model";
    if (model->vocab_only) return "the model was loaded for its vocabulary only";
    if (p.n_ctx < 1 || p.n_ctx > kMaxContext) return "n_ctx must be in [1, 1048576]";
    if (p.n_seq_max != 1) return "only one sequence is supported";
    if (p.pooling_type != PoolingType::NONE && p.pooling_type != PoolingType::UNSPECIFIED) {
        return "only pooling type none is supported";
    }
    for (tensor::Type t : {p.type_k, p.type_v}) {
        if (t != tensor::Type::F16 && t != tensor::Type::F32) return "key/value memory must be F16 or F32";
    }
    return {};
}

}  // namespace

Memory::~Memory() {
    tensor::backend_buffer_free(buffer);
    tensor::free(ctx);
}

// The body runs before the members are destroyed, so the allocator and backend go first, the slot
// runtime and key/value memory after them.
Context::~Context() {
    tensor::gallocr_free(galloc);
    tensor::backend_free(backend);
}

ContextParams context_default_params() {
    ContextParams p;
    p.n_threads = tensor::backend_cpu_default_n_threads();
    p.n_threads_batch = p.n_threads;
    return p;
}

Context* init_from_model(Model* model, ContextParams params) {
    // Replaced before the check, which would refuse 0.
    if (model && params.n_ctx == 0) params.n_ctx = model->hp.n_ctx_train;
    const std::string invalid = params_error(model, params);
    if (!invalid.empty()) {
        LM_LOG_ERROR("init_from_model: %s", invalid.c_str());
        return nullptr;
    }
    if (params.n_ctx > model->hp.n_ctx_train) {
        LM_LOG_WARN("init_from_model: n_ctx %u exceeds the model's training context %u", params.n_ctx,
                    model->hp.n_ctx_train);
    }
    // The order matters: n_batch is limited by n_ctx, then n_ubatch by the new n_batch. With n_ctx
    // 256 the defaults 2048 and 512 both become 256.
    params.n_batch = std::clamp<uint32_t>(params.n_batch, 1, params.n_ctx);
    params.n_ubatch = std::clamp<uint32_t>(params.n_ubatch, 1, params.n_batch);
    params.n_threads = std::max(params.n_threads, 1);
    params.n_threads_batch = std::max(params.n_threads_batch, 1);

    auto* ctx = new (std::nothrow) Context();
    if (!ctx) return nullptr;
    ctx->model = model;
    std::string error;
    // Needs ctx->model, set just above. The parameters must likewise be stored before
    // create_memory, which takes its types and length from them.
    if (model->moe_slot_bank_enabled()) create_slot_runtime(*ctx, error);
    ctx->params = params;
    ctx->backend = tensor::backend_cpu_init();
    ctx->galloc = tensor::gallocr_new(tensor::backend_cpu_buffer_type());
    // Keeps an earlier error from the slot runtime, the more useful one to log.
    if (error.empty() && (!ctx->backend || !ctx->galloc)) error = "cannot create the compute backend";
    if (error.empty()) create_memory(*ctx, error);
    if (!error.empty()) {
        LM_LOG_ERROR("init_from_model: %s", error.c_str());
        delete ctx;
        return nullptr;
    }
    return ctx;
}

void free(Context* ctx) { delete ctx; }

uint32_t n_ctx(const Context* ctx) { return ctx->params.n_ctx; }
uint32_t n_batch(const Context* ctx) { return ctx->params.n_batch; }

void set_n_threads(Context* ctx, int32_t n_threads, int32_t n_threads_batch) {
    ctx->params.n_threads = std::max(n_threads, 1);
    ctx->params.n_threads_batch = std::max(n_threads_batch, 1);
}

void set_moe_lookahead_prefetch_depth(Context* ctx, int32_t depth) {
    if (!ctx || !ctx->moe_runtime) return;
    depth = std::clamp(depth, 0, 16);
    // An unchanged depth is not passed on, so repeated calls cost the runtime nothing.
    if (depth != ctx->moe_runtime->lookahead_prefetch_depth()) ctx->moe_runtime->set_lookahead_prefetch_depth(depth);
}

int32_t get_moe_lookahead_prefetch_depth(const Context* ctx) {
    return ctx && ctx->moe_runtime ? ctx->moe_runtime->lookahead_prefetch_depth() : 0;
}

void moe_park_expert_memory(Context* ctx) {
    if (ctx && ctx->moe_runtime) ctx->moe_runtime->park_expert_memory();
}

void moe_prewarm_experts(Context* ctx) {
    if (ctx && ctx->moe_runtime) ctx->moe_runtime->prewarm_experts();
}

void set_n_expert_used(Context* ctx, int32_t n) {
    if (!ctx) return;
    const int32_t max = int32_t(ctx->model->hp.n_expert_used);
    // 0 stands for no override, so negative values end up there and n_expert_used falls back to
    // the model's count. With a model count of 2, a request for 5 is stored as 2.
    n = std::max(n, 0);
    if (n > max) {
        LM_LOG_WARN("%s: n_expert_used %d > hparams max %d; clamping", "set_n_expert_used", n, max);
        n = max;
    }
    if (n == ctx->n_expert_used_override) return;
    ctx->n_expert_used_override = n;
    LM_LOG_DEBUG("%s: n_expert_used = %d (hparams max %d)", "set_n_expert_used", n, max);
}

int32_t n_expert_used(const Context* ctx) {
    if (!ctx) return 0;
    return ctx->n_expert_used_override >= 1 ? ctx->n_expert_used_override : int32_t(ctx->model->hp.n_expert_used);
}

Memory* get_memory(Context* ctx) { return ctx ? &ctx->memory : nullptr; }

void memory_clear(Memory* mem, bool data) {
    if (!mem) return;
    // This alone makes the memory count as empty; zeroing the buffer is extra and done only on
    // request.
    mem->pos_max = -1;
    if (data && mem->buffer) tensor::backend_buffer_clear(mem->buffer, 0);
}

Pos memory_seq_pos_max(Memory* mem, SeqId seq) { return mem && seq == 0 ? mem->pos_max : -1; }

}  // namespace lm
