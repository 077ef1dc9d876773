/*
 * Checks a batch, runs it through the model in sub-batches and keeps the rows of the tokens marked
 * as outputs. The getters then read those kept rows: embeddings come straight from them, while
 * logits are computed from the hidden states at the first request and reused until the outputs are
 * cleared. The pointers handed out point into the context's own vectors, so a later decode on that
 * context invalidates them.
 */
#include <algorithm>
#include <string>

#include "context.h"
#include "env_switch.h"
#include "log_internal.h"

namespace lm {

namespace {

// The reason a batch is invalid (code -1), or empty. Sets p0 to the batch's first position.
std::string batch_error(const Context& ctx, const Batch& b, Pos& p0) {
    if (b.n_tokens < 1 || uint32_t(b.n_tokens) > ctx.params.n_batch) {
        return "n_tokens " + std::to_string(b.n_tokens) + " outside [1, " + std::to_string(ctx.params.n_batch) + "]";
    }
    if (!b.token && !b.embd) return "the batch has neither tokens nor embeddings";
    // Tokens win when both arrays are given, as in decode(). Ids are checked here because the
    // graph uses them as row numbers into the embedding matrix.
    if (b.token) {
        for (int32_t i = 0; i < b.n_tokens; ++i) {
            if (b.token[i] < 0 || b.token[i] >= ctx.model->n_vocab) {
                return "token " + std::to_string(i) + " has id " + std::to_string(b.token[i]) + " outside the vocabulary";
            }
        }
    }
    // A missing n_seq_id or seq_id array counts as one sequence with id 0.
    for (int32_t i = 0; i < b.n_tokens; ++i) {
        const int32_t n_seq = b.n_seq_id ? b.n_seq_id[i] : 1;
        const SeqId seq = b.seq_id && b.seq_id[i] ? b.seq_id[i][0] : 0;
        if (n_seq != 1 || seq != 0) return "token " + std::to_string(i) + " is not in sequence 0 alone";
    }
    // An empty memory has pos_max -1, so its next position is 0. With pos_max 9, a batch may start
    // at 10 to append or at 7 to rewind and overwrite, but not at 11.
    const Pos next = ctx.memory.pos_max + 1;
    p0 = b.pos ? b.pos[0] : next;
    if (p0 < 0) return "negative position " + std::to_string(p0);
    if (p0 > next) return "first position " + std::to_string(p0) + " leaves a gap after " + std::to_string(next - 1);
    for (int32_t i = 1; b.pos && i < b.n_tokens; ++i) {
        if (b.pos[i] != p0 + i) return "positions are not consecutive at token " + std::to_string(i);
    }
    return {};
}

// With n_outputs at 0 and the index map empty, the getters return null instead of rows from an
// earlier batch.
void clear_outputs(Context& ctx) {
    ctx.hidden.clear();
    ctx.output_of_token.clear();
    ctx.n_outputs = 0;
    ctx.logits.clear();
    ctx.logits_ready = false;
    ctx.input_rows.clear();
}

// Appends batch row i of rows (n_embd wide) to out.
void append_row(std::vector<float>& out, const std::vector<float>& rows, int32_t i, size_t n_embd) {
    out.insert(out.end(), rows.begin() + ptrdiff_t(size_t(i) * n_embd), rows.begin() + ptrdiff_t(size_t(i + 1) * n_embd));
}

// Row of output for index i: batch token i when i >= 0, else counted from the last output.
int32_t output_row(const Context& ctx, int32_t i) {
    // With 3 outputs, -1 is row 2, -3 is row 0 and -4 is refused. A non-negative index counts
    // batch tokens, not outputs, so a token that was not marked also gives -1.
    if (i < 0) return ctx.n_outputs + i >= 0 ? ctx.n_outputs + i : -1;
    return size_t(i) < ctx.output_of_token.size() ? ctx.output_of_token[size_t(i)] : -1;
}

// A failed compute leaves logits_ready false, so the next request tries again.
bool ensure_logits(Context& ctx) {
    if (ctx.logits_ready) return true;
    if (ctx.n_outputs == 0) return false;
    ctx.logits.resize(size_t(ctx.n_outputs) * size_t(ctx.model->n_vocab));
    ctx.logits_ready = compute_logits(ctx, ctx.hidden.data(), ctx.n_outputs, ctx.logits.data());
    return ctx.logits_ready;
}

}  // namespace

int32_t decode(Context* ctx, Batch batch) {
    if (!ctx) return -1;
    Pos p0 = 0;
    const std::string invalid = batch_error(*ctx, batch, p0);
    if (!invalid.empty()) {
        LM_LOG_ERROR("decode: invalid batch: %s", invalid.c_str());
        clear_outputs(*ctx);
        return -1;
    }
    const Pos last = p0 + batch.n_tokens - 1;
    // Nothing has been written yet, so the memory keeps its positions, and code 1 tells this case
    // from an invalid batch.
    if (uint32_t(last) >= ctx->params.n_ctx) {
        LM_LOG_ERROR("decode: position %d does not fit in a context of %u", last, ctx->params.n_ctx);
        clear_outputs(*ctx);
        return 1;
    }
    const Model& m = *ctx->model;
    const size_t n_embd = m.hp.n_embd;
    const Pos old_pos_max = ctx->memory.pos_max;
    // Positions from p0 on are about to be overwritten, so they stop counting now and are claimed
    // again as each sub-batch succeeds.
    ctx->memory.pos_max = p0 - 1;
    static const bool dump_inp_embd = env_switch("ZV_DUMP_INP_EMBD");
    std::vector<float> hidden(size_t(batch.n_tokens) * n_embd);
    // Stays empty unless input rows are both dumped and wanted; emptiness is the test used below.
    std::vector<float> inputs(dump_inp_embd && ctx->params.embeddings ? hidden.size() : 0);
    // Ten tokens with n_ubatch 4 run as 4, 4 and 2. The order matters, since later sub-batches
    // attend to keys and values stored by earlier ones.
    for (int32_t start = 0; start < batch.n_tokens; start += int32_t(ctx->params.n_ubatch)) {
        UBatch ub;
        ub.n = std::min<int32_t>(int32_t(ctx->params.n_ubatch), batch.n_tokens - start);
        ub.p0 = p0 + start;
        ub.tokens = batch.token ? batch.token + start : nullptr;
        ub.embd = batch.token ? nullptr : batch.embd + size_t(start) * n_embd;
        float* ub_inputs = inputs.empty() ? nullptr : inputs.data() + size_t(start) * n_embd;
        const int32_t code = run_ubatch(*ctx, ub, hidden.data() + size_t(start) * n_embd, ub_inputs);
        // One failure drops the whole batch: if ten tokens from position 20 fail in their second
        // sub-batch of 4, pos_max goes back to 19, not 23.
        if (code != 0) {
            // Entries from p0 on may already be overwritten when the batch rewound; never claim them.
            ctx->memory.pos_max = std::min(old_pos_max, p0 - 1);
            clear_outputs(*ctx);
            return code;
        }
        ctx->memory.pos_max = ub.p0 + ub.n - 1;
    }
    clear_outputs(*ctx);
    ctx->output_of_token.assign(size_t(batch.n_tokens), -1);
    for (int32_t i = 0; i < batch.n_tokens; ++i) {
        // Without a logits array only the last token is an output. Flags 1, 0, 1 give the rows 0,
        // -1, 1.
        const bool output = batch.logits ? batch.logits[i] != 0 : i == batch.n_tokens - 1;
        if (!output) continue;
        ctx->output_of_token[size_t(i)] = ctx->n_outputs++;
        append_row(ctx->hidden, hidden, i, n_embd);
        if (!inputs.empty()) append_row(ctx->input_rows, inputs, i, n_embd);
    }
    return 0;
}

namespace {

// The rows embeddings are read from: the input rows when they were dumped, else the hidden states.
float* embedding_rows(Context& ctx) { return ctx.input_rows.empty() ? ctx.hidden.data() : ctx.input_rows.data(); }

}  // namespace

float* get_embeddings(Context* ctx) {
    if (!ctx || !ctx->params.embeddings || ctx->n_outputs == 0) return nullptr;
    return embedding_rows(*ctx);
}

float* get_embeddings_ith(Context* ctx, int32_t i) {
    // A null context or embeddings turned off ends in the same error as a bad index.
    const int32_t row = ctx && ctx->params.embeddings ? output_row(*ctx, i) : -1;
    if (row < 0) {
        LM_LOG_ERROR("get_embeddings_ith: invalid embeddings id %d", i);
        return nullptr;
    }
    return embedding_rows(*ctx) + size_t(row) * ctx->model->hp.n_embd;
}

float* get_logits(Context* ctx) {
    if (!ctx || !ensure_logits(*ctx)) return nullptr;
    return ctx->logits.data();
}

float* get_logits_ith(Context* ctx, int32_t i) {
    // The index is resolved first, so a bad one never costs a logits compute.
    const int32_t row = ctx ? output_row(*ctx, i) : -1;
    if (row < 0) {
        LM_LOG_ERROR("get_logits_ith: invalid logits id %d", i);
        return nullptr;
    }
    if (!ensure_logits(*ctx)) return nullptr;
    return ctx->logits.data() + size_t(row) * size_t(ctx->model->n_vocab);
}

}  // namespace lm
