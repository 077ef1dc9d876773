// The language-model library: MiniCPM models from GGUF files, contexts with a key/value
// memory, embedding and token batches, hidden states and logits, the vocabulary and its
// SentencePiece tokenizer. Nothing here throws or aborts: failures are return values and one
// log line.
#pragma once

#include <cstdint>

#include "tensor/types.h"

namespace tensor {
struct GgufContext;
struct Tensor;
}  // namespace tensor

namespace lm {

using Token = int32_t;
using Pos = int32_t;
using SeqId = int32_t;

constexpr Token TOKEN_NULL = -1;

struct Model;
struct Context;
struct Vocab;
struct Memory;

// --- models ------------------------------------------------------------------------------------

struct ModelParams {
    // Layers placed on a registered offload device, counted from the last (negative: all); with no
    // such device, as on every machine here, it has no effect.
    int32_t n_gpu_layers = -1;
    // Expert streaming, set both or neither: the experts manifest (or its folder) and the number of
    // resident expert slots shared by the layers. Null or empty and below 1 are unset.
    const char* moe_experts_path = nullptr;
    int32_t moe_slot_bank = 0;
    bool use_mmap = true;
    bool vocab_only = false;
};

ModelParams model_default_params();
// Null after "model_load_from_file: failed to load model from '<path>': <reason>".
Model* model_load_from_file(const char* path, ModelParams params);
void model_free(Model* model);

int32_t model_n_embd(const Model* model);
int32_t model_n_layer(const Model* model);
int32_t model_n_head(const Model* model);
int32_t model_n_head_kv(const Model* model);
int32_t model_n_ctx_train(const Model* model);
// Rows of the token table, which is the length of a logits row even without a vocabulary.
int32_t model_n_rows(const Model* model);
const Vocab* model_get_vocab(const Model* model);
// The file's metadata and a tensor's descriptor (shape and type, no data), both living as long as the
// model; the descriptor is null for a name the file does not hold.
const tensor::GgufContext* model_gguf(const Model* model);
const tensor::Tensor* model_tensor_descriptor(const Model* model, const char* name);

// --- contexts ----------------------------------------------------------------------------------

enum class PoolingType : int32_t { UNSPECIFIED = -1, NONE = 0, MEAN = 1, CLS = 2, LAST = 3, RANK = 4 };
enum class FlashAttnType : int32_t { AUTO = -1, DISABLED = 0, ENABLED = 1 };

struct ContextParams {
    uint32_t n_ctx = 0;  // 0: the model's training context
    uint32_t n_batch = 2048;
    uint32_t n_ubatch = 512;
    uint32_t n_seq_max = 1;
    int32_t n_threads = 0;        // set by context_default_params
    int32_t n_threads_batch = 0;  // set by context_default_params
    bool embeddings = false;
    bool offload_kqv = true;
    bool op_offload = true;
    FlashAttnType flash_attn_type = FlashAttnType::AUTO;
    tensor::Type type_k = tensor::Type::F16;
    tensor::Type type_v = tensor::Type::F16;
    PoolingType pooling_type = PoolingType::NONE;
};

ContextParams context_default_params();
Context* init_from_model(Model* model, ContextParams params);
void free(Context* ctx);
uint32_t n_ctx(const Context* ctx);
uint32_t n_batch(const Context* ctx);
void set_n_threads(Context* ctx, int32_t n_threads, int32_t n_threads_batch);

// --- mixture-of-experts controls ---------------------------------------------------------------
//
// Null contexts are accepted: setters do nothing, getters give 0. The prefetch depth, parking and
// prewarming act on a context's expert-slot runtime and do nothing without one.

void set_moe_lookahead_prefetch_depth(Context* ctx, int32_t depth);
int32_t get_moe_lookahead_prefetch_depth(const Context* ctx);
void moe_park_expert_memory(Context* ctx);
void moe_prewarm_experts(Context* ctx);
// Experts each token is routed to: n below 1 restores the model's count, and more than the model's
// count is clamped to it with a warning.
void set_n_expert_used(Context* ctx, int32_t n);
int32_t n_expert_used(const Context* ctx);

// The token table's rows of the tokens as n_tokens x n_embd floats in out: 0, or -1 (with an error
// line, except for null or empty arguments) when a row cannot be given; rows of the tokens before
// a refused one stay written.
int32_t model_token_embd(const Model* model, const Token* tokens, int32_t n_tokens, float* out);

// --- batches and decoding ----------------------------------------------------------------------

struct Batch {
    int32_t n_tokens = 0;
    Token* token = nullptr;  // null when the batch carries embeddings
    float* embd = nullptr;   // n_tokens x n_embd floats, token after token
    Pos* pos = nullptr;
    int32_t* n_seq_id = nullptr;
    SeqId** seq_id = nullptr;
    int8_t* logits = nullptr;  // non-zero: the token is an output
};

Batch batch_init(int32_t n_alloc, int32_t embd, int32_t n_seq_max);
void batch_free(Batch batch);

// 0 success; -1 invalid batch; 1 no room in the memory (a position >= n_ctx); -2 allocation
// failed; -3 compute failed. On any non-zero code the memory is unchanged and there are no outputs.
int32_t decode(Context* ctx, Batch batch);

// Final-norm hidden states of the outputs, n_outputs x n_embd; null without embeddings or outputs.
float* get_embeddings(Context* ctx);
// i >= 0: batch token i (an output); i < 0: counting from the last output.
float* get_embeddings_ith(Context* ctx, int32_t i);
float* get_logits(Context* ctx);
float* get_logits_ith(Context* ctx, int32_t i);

Memory* get_memory(Context* ctx);
void memory_clear(Memory* mem, bool data);
// Highest stored position of seq, -1 when empty or seq is not 0.
Pos memory_seq_pos_max(Memory* mem, SeqId seq);

// --- vocabulary and tokenizer ------------------------------------------------------------------

enum class VocabType : int32_t { NONE = 0, SPM = 1 };

enum class TokenType : int32_t {
    UNDEFINED = 0,
    NORMAL = 1,
    UNKNOWN = 2,
    CONTROL = 3,
    USER_DEFINED = 4,
    UNUSED = 5,
    BYTE = 6,
};

enum TokenAttr : int32_t {
    TOKEN_ATTR_UNDEFINED = 0,
    TOKEN_ATTR_UNKNOWN = 1 << 0,
    TOKEN_ATTR_UNUSED = 1 << 1,
    TOKEN_ATTR_NORMAL = 1 << 2,
    TOKEN_ATTR_CONTROL = 1 << 3,
    TOKEN_ATTR_USER_DEFINED = 1 << 4,
    TOKEN_ATTR_BYTE = 1 << 5,
};

int32_t vocab_n_tokens(const Vocab* vocab);
const char* vocab_get_text(const Vocab* vocab, Token token);  // null out of range
float vocab_get_score(const Vocab* vocab, Token token);
TokenAttr vocab_get_attr(const Vocab* vocab, Token token);
VocabType vocab_type(const Vocab* vocab);
Token vocab_bos(const Vocab* vocab);
Token vocab_eos(const Vocab* vocab);
bool vocab_get_add_bos(const Vocab* vocab);
bool vocab_get_add_eos(const Vocab* vocab);

// The number of ids written; -k (writing nothing) when k > n_tokens_max are needed; INT32_MIN
// with an error line on overflow, a negative text_len or a vocabulary without tokenizer.
int32_t tokenize(const Vocab* vocab, const char* text, int32_t text_len, Token* tokens, int32_t n_tokens_max,
                 bool add_special, bool parse_special);

// --- the library log ---------------------------------------------------------------------------

enum class LogLevel : int32_t { NONE = 0, DEBUG = 1, INFO = 2, WARN = 3, ERROR = 4, CONT = 5 };
using LogCallback = void (*)(LogLevel level, const char* text, void* user_data);

// Null restores the default: every level, unchanged, to the error stream, flushed.
void log_set(LogCallback callback, void* user_data);

}  // namespace lm
