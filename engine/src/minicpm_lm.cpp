/*
 * Runs a language model on embedding vectors instead of token ids and returns its hidden states
 * and logits. init loads the model and creates a context; prefill then feeds a run of positions
 * and decode_step a single one, both through decode_embeddings. The getters report on the latest
 * decode, so their results must be read before the next one. Callers supply the positions
 * themselves, everything goes into sequence 0, and clear_kv_cache has to come before an unrelated
 * sequence starts again at position 0.
 */
#include "minicpm_lm.h"

#include <algorithm>
#include <cstring>

#include "lm/common_log.h"
#include "tensor/log.h"

namespace {

// The number of positions requested for the context, shared by the prefilled part and the steps
// that follow it.
constexpr uint32_t kContextLength = 32768;
// The most tokens handed over in one decode call; longer input is split by decode_embeddings.
constexpr uint32_t kBatchSize = 1024;
constexpr int kDefaultVocabSize = 73448;

}  // namespace

bool MiniCPMLM::init(const std::string& path, int n_gpu_layers) {
    // Releases an earlier model first, so init may be called again and a failed load does not
    // leave the old model in use.
    free();
    lm::ModelParams mparams = lm::model_default_params();
    // A negative count keeps the library's own default, while 0 is passed on as a real choice.
    if (n_gpu_layers >= 0) mparams.n_gpu_layers = n_gpu_layers;
    model = lm::model_load_from_file(path.c_str(), mparams);
    if (!model) {
        lm::log_err("Failed to load model from %s\n", tensor::escape_log_value(path).c_str());
        return false;
    }
    n_embd = lm::model_n_embd(model);
    n_layer = lm::model_n_layer(model);
    n_head = lm::model_n_head(model);
    n_head_kv = lm::model_n_head_kv(model);
    // Integer division, so n_head must be nonzero and divide n_embd evenly.
    head_dim = n_embd / n_head;
    vocab = lm::model_get_vocab(model);
    n_vocab = lm::vocab_n_tokens(vocab);
    lm::log_inf("MiniCPMLM: n_embd=%d, n_layer=%d, n_head=%d, n_kv_head=%d, head_dim=%d\n", n_embd, n_layer, n_head,
                n_head_kv, head_dim);

    cparams = lm::context_default_params();
    cparams.n_ctx = kContextLength;
    cparams.n_batch = kBatchSize;
    // The hidden states are this class's main output, and the context gives them out only when
    // embeddings are switched on.
    cparams.embeddings = true;
    cparams.offload_kqv = true;
    cparams.op_offload = true;
    ctx = lm::init_from_model(model, cparams);
    if (!ctx) {
        lm::log_err("Failed to create context\n");
        // Undoes the load so that the object does not stay half ready. vocab was obtained from the
        // model and must not outlive it.
        lm::model_free(model);
        model = nullptr;
        vocab = nullptr;
        n_vocab = 0;
        return false;
    }
    lm::log_inf("MiniCPMLM: initialized successfully\n");
    return true;
}

// Reuses the batch while it is large enough and of the right kind: with capacity 1024, a request
// for 1 keeps it. A nonzero width makes batch_init reserve room for embeddings rather than token
// ids. A capacity above 0 is the sign that a batch exists and has to be freed.
void MiniCPMLM::ensure_batch_size(int n, bool with_embeddings) {
    if (batch_capacity < n || batch_has_embeddings_ != with_embeddings) {
        if (batch_capacity > 0) lm::batch_free(batch);
        batch = lm::batch_init(n, with_embeddings ? n_embd : 0, 1);
        batch_capacity = n;
        batch_has_embeddings_ = with_embeddings;
    }
    batch.n_tokens = n;
}

// Decodes in calls of at most the context's batch size; every token is an output.
bool MiniCPMLM::decode_embeddings(const float* embd, int n_tokens, int start_pos, const char* caller) {
    const int chunk = int(cparams.n_batch);
    split_hidden_.clear();
    // With a batch size of 1024, 2500 tokens go in as 1024, 1024 and 452.
    for (int done = 0; done < n_tokens; done += chunk) {
        const int n = std::min(chunk, n_tokens - done);
        // Asks for no less than the present capacity, so a rebuild for a change of kind does not
        // shrink the batch.
        ensure_batch_size(std::max(n, batch_capacity), true);
        // ensure_batch_size has just set the count to the requested capacity, which can exceed
        // this chunk; without this line a single step after a long prefill would decode stale
        // entries.
        batch.n_tokens = n;
        for (int i = 0; i < n; ++i) {
            // Positions run on across chunks: with start_pos 10, the second chunk of a 1024 split
            // begins at 1034.
            batch.pos[i] = start_pos + done + i;
            batch.n_seq_id[i] = 1;
            batch.seq_id[i][0] = 0;
            batch.logits[i] = 1;
        }
        // Widened before multiplying, so a long input with wide vectors does not overflow int.
        std::memcpy(batch.embd, embd + size_t(done) * size_t(n_embd), size_t(n) * size_t(n_embd) * sizeof(float));
        const int32_t code = lm::decode(ctx, batch);
        if (code != 0) {
            lm::log_err("%s: llama_decode failed with code %d\n", caller, code);
            split_hidden_.clear();
            n_outputs = 0;  // the context holds no outputs of this call to read back
            return false;
        }
        // The context keeps the outputs of its latest decode call only, so a split input saves
        // each chunk's rows before the next call replaces them. Input that fits one call skips
        // this copy and is read from the context on demand.
        if (n_tokens > chunk) {
            const float* hidden = lm::get_embeddings(ctx);
            split_hidden_.insert(split_hidden_.end(), hidden, hidden + size_t(n) * size_t(n_embd));
        }
    }
    // Set once every chunk has succeeded; the getters use it to tell whether there is anything to
    // read and how many rows.
    n_outputs = n_tokens;
    return true;
}

bool MiniCPMLM::prefill(const float* embd, int n_tokens, int start_pos) {
    // decode_embeddings checks none of this, and with a count of zero it would report success
    // without decoding anything.
    if (n_tokens <= 0 || !embd || !ctx) {
        lm::log_err("prefill: invalid args (ctx=%p, embd=%p, n_tokens=%d)\n", static_cast<void*>(ctx),
                    static_cast<const void*>(embd), n_tokens);
        return false;
    }
    return decode_embeddings(embd, n_tokens, start_pos, "prefill");
}

bool MiniCPMLM::decode_step(const float* embd, int pos) {
    if (!embd || !ctx) {
        lm::log_err("decode_step: invalid args\n");
        return false;
    }
    return decode_embeddings(embd, 1, pos, "decode_step");
}

std::vector<float> MiniCPMLM::get_last_hidden() const {
    if (!ctx || n_outputs == 0) return {};
    // Index -1 is the last output. That also holds after a split input, since its last chunk ends
    // with the last token.
    const float* hidden = lm::get_embeddings_ith(ctx, -1);
    return hidden ? std::vector<float>(hidden, hidden + n_embd) : std::vector<float>{};
}

std::vector<float> MiniCPMLM::get_all_hidden() const {
    if (!ctx || n_outputs == 0) return {};
    // Filled only when the input was split; the context alone would then give just the last
    // chunk's rows.
    if (!split_hidden_.empty()) return split_hidden_;
    const float* hidden = lm::get_embeddings(ctx);
    return hidden ? std::vector<float>(hidden, hidden + size_t(n_embd) * size_t(n_outputs)) : std::vector<float>{};
}

std::vector<float> MiniCPMLM::get_logits() const {
    if (!ctx) return {};
    const float* logits = lm::get_logits_ith(ctx, -1);
    if (!logits) return {};
    // Without a vocabulary the row is as long as the token table, which need not be the real
    // model's 73,448 rows: never read past it.
    const int32_t n = n_vocab >= 1 ? n_vocab : std::min(kDefaultVocabSize, lm::model_n_rows(model));
    // For example, with no vocabulary and a table of 100 rows, 100 values are copied rather than
    // 73448.
    return std::vector<float>(logits, logits + n);
}

void MiniCPMLM::clear_kv_cache() {
    // No read reaches a position that the new sequence has not written, so the old values may stay:
    // giving the pages back would make the next prefill fault every one of them in again.
    if (ctx) lm::memory_clear(lm::get_memory(ctx), false);
    // Makes the hidden-state getters return nothing until the new sequence has been decoded.
    n_outputs = 0;
    split_hidden_.clear();
}

int MiniCPMLM::get_kv_cache_size() const {
    if (!ctx) return 0;
    const lm::Pos pos_max = lm::memory_seq_pos_max(lm::get_memory(ctx), 0);
    // Positions count from 0, so a highest position of 99 means 100 entries; a negative result
    // means that the sequence is empty.
    return pos_max < 0 ? 0 : pos_max + 1;
}

void MiniCPMLM::free() {
    if (batch_capacity > 0) {
        lm::batch_free(batch);
        batch = lm::Batch{};
        batch_capacity = 0;
    }
    // The context was created from the model, so it is freed first. Handles and counts are reset
    // afterwards, which lets init call this on an object that holds nothing.
    lm::free(ctx);
    ctx = nullptr;
    lm::model_free(model);
    model = nullptr;
    vocab = nullptr;
    n_vocab = 0;
    n_outputs = 0;
    split_hidden_.clear();
}
