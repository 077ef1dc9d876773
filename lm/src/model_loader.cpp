/*
 * Loads a model from a GGUF file into a Model object and frees it again. A load reads the header,
 * turns its keys into checked hyperparameters for the named architecture, takes the vocabulary
 * size from the embedding tensor, then maps or allocates room for the weights and fetches the
 * tensors. Helpers return false with a message in a shared error string, and some of the called
 * code throws instead; model_load_from_file turns both into one log line and a null result. What a
 * failed load has built so far hangs on the Model, so deleting it is the whole cleanup.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "loader_tools.h"
#include "log_internal.h"
#include "model.h"
#include "model_experts.h"
#include "qwen35moe.h"
#include "tensor/gguf.h"
#include "tensor/log.h"
#include "tensor/mapped_file.h"
#include "tensor/regular_file.h"

namespace lm {

namespace {

using tensor::GgufContext;
using tensor::Tensor;
using tensor::Type;

// Upper limit for both the training context and the original context of rope scaling; a larger
// value in the file is refused.
constexpr uint32_t kMaxContext = 1'048'576;

// Works in three passes: required keys, then optional keys over defaults derived from the required
// ones, then the checks. The order matters because a default must be in place before its optional
// key is read.
bool read_minicpm_hparams(const GgufContext* gguf, Hparams& hp, std::string& error) {
    const std::string prefix = hp.arch + ".";
    const KeyReader k(gguf, prefix);
    if (!k.u32("context_length", hp.n_ctx_train, true, error) || !k.u32("embedding_length", hp.n_embd, true, error) ||
        !k.u32("block_count", hp.n_layer, true, error) || !k.u32("feed_forward_length", hp.n_ff, true, error) ||
        !k.u32("attention.head_count", hp.n_head, true, error) ||
        !k.f32("attention.layer_norm_rms_epsilon", hp.eps, true, error)) {
        return false;
    }
    hp.n_head_kv = hp.n_head;
    // With n_embd 2304 and 36 heads the width is 64. The zero test avoids an integer division by
    // zero, since the ranges are checked further down.
    hp.head_dim = hp.n_head ? hp.n_embd / hp.n_head : 0;  // a head count of 0 is refused with the ranges
    // Both start at the head width, so a file without these keys passes the equality check below.
    // They stay local because a differing value is refused.
    uint32_t key_length = hp.head_dim, value_length = hp.head_dim;
    hp.n_rot = hp.head_dim;
    // Zero stands for "no factor given"; the last step then leaves rope_freq_scale as it was.
    float scaling_factor = 0.0f;
    // Defaults for files without the scale keys: 40 layers give 1.4 / sqrt(40), about 0.221, and
    // an n_embd of 2304 gives a logit scale of 9. Zero layers would give infinity here, but
    // block_count is refused below.
    hp.residual_scale = 1.4f / std::sqrt(float(hp.n_layer));
    hp.logit_scale = float(hp.n_embd) / 256.0f;
    hp.n_ctx_orig = hp.n_ctx_train;
    if (!k.u32("attention.head_count_kv", hp.n_head_kv, false, error) ||
        !k.u32("attention.key_length", key_length, false, error) ||
        !k.u32("attention.value_length", value_length, false, error) ||
        !k.u32("rope.dimension_count", hp.n_rot, false, error) || !k.f32("rope.freq_base", hp.rope_freq_base, false, error) ||
        !k.str("rope.scaling.type", hp.rope_scaling_type, false, error) ||
        !k.f32("rope.scaling.factor", scaling_factor, false, error) ||
        !k.u32("rope.scaling.original_context_length", hp.n_ctx_orig, false, error) ||
        !k.f32("rope.scaling.attn_factor", hp.rope_attn_factor, false, error) ||
        !k.f32("embedding_scale", hp.embedding_scale, false, error) ||
        !k.f32("residual_scale", hp.residual_scale, false, error) ||
        !k.f32("logit_scale", hp.logit_scale, false, error)) {
        return false;
    }
    // A scale of 0 switches its step off.
    const bool in_range = settings_in_range(
        {
            {"context_length", double(hp.n_ctx_train), 1, kMaxContext},
            {"embedding_length", double(hp.n_embd), 1, 65536},
            {"block_count", double(hp.n_layer), 1, 512},
            {"feed_forward_length", double(hp.n_ff), 1, 1 << 20},
            {"attention.head_count", double(hp.n_head), 1, 1024},
            {"attention.head_count_kv", double(hp.n_head_kv), 1, 1024},
            {"attention.layer_norm_rms_epsilon", hp.eps, 1e-12, 1},
            {"rope.freq_base", hp.rope_freq_base, 1, 1e9},
            {"rope.scaling.factor", scaling_factor, 0, 1e6},
            {"rope.scaling.original_context_length", double(hp.n_ctx_orig), 1, kMaxContext},
            {"rope.scaling.attn_factor", hp.rope_attn_factor, 0, 100},
            {"embedding_scale", hp.embedding_scale, 0, 1000},
            {"residual_scale", hp.residual_scale, 0, 100},
            {"logit_scale", hp.logit_scale, 0, 65536},
        },
        prefix, error);
    if (!in_range) return false;
    // The divisors of this and the next check were held to at least 1 by the ranges, so neither
    // remainder divides by zero. The next check also keeps head_count_kv from exceeding
    // head_count: 36 % 72 is 36, which is refused.
    if (hp.n_embd % hp.n_head != 0) return error = "embedding_length is not a multiple of head_count", false;
    if (hp.n_head % hp.n_head_kv != 0) return error = "head_count is not a multiple of head_count_kv", false;
    if (key_length != hp.head_dim || value_length != hp.head_dim) {
        return error = "key and value lengths must equal the head width", false;
    }
    // Rotation works on pairs of dimensions, and load_minicpm_tensors expects n_rot / 2 factors,
    // so an odd count has no valid layout.
    if (hp.n_rot != hp.head_dim || hp.n_rot % 2 != 0) {
        return error = "rope dimension count must be even and equal the head width", false;
    }
    if (hp.rope_scaling_type != "none" && hp.rope_scaling_type != "linear" && hp.rope_scaling_type != "longrope") {
        return error = "unsupported rope scaling type '" + hp.rope_scaling_type + "'", false;
    }
    // The frequency scale is the inverse of the context stretch: a factor of 4 gives 0.25. For
    // "longrope" the factor is range-checked but not applied here, as its factors come as tensors.
    if (hp.rope_scaling_type == "linear" && scaling_factor != 0.0f) hp.rope_freq_scale = 1.0f / scaling_factor;
    return true;
}

// The architecture must be read first: its key has no prefix, while the architecture's own keys
// are looked up under its name, as in "minicpm.block_count". An architecture accepted here also
// needs a branch in load, which sends everything but "qwen35moe" to load_minicpm_tensors.
bool read_hparams(const GgufContext* gguf, Hparams& hp, std::string& error) {
    const KeyReader general(gguf, "");
    if (!general.str("general.architecture", hp.arch, true, error)) return false;
    if (hp.arch == "minicpm" || hp.arch == "minicpm4") return read_minicpm_hparams(gguf, hp, error);
    if (hp.arch == "qwen35moe") return read_qwen35moe_hparams(gguf, hp, error);
    error = "unsupported model architecture '" + hp.arch + "'";
    return false;
}

// Requests the tensors with the shapes the hyperparameters imply, so a file whose header and
// weights disagree is refused here. The flag after the shape tells whether the tensor is required;
// biases, rope factors and the separate output matrix are optional.
bool load_minicpm_tensors(Model& m, TensorLoader& loader, std::string& error) {
    const Hparams& hp = m.hp;
    const int64_t n_embd = hp.n_embd, n_ff = hp.n_ff, hd = hp.head_dim;
    const int64_t n_q = hp.n_head * hd, n_kv = hp.n_head_kv * hd;
    if (!loader.get("token_embd.weight", Kind::MATRIX, {n_embd, m.n_vocab}, true, m.tok_embd, error) ||
        !loader.get("output_norm.weight", Kind::VECTOR, {n_embd}, true, m.output_norm, error) ||
        !loader.get("output.weight", Kind::MATRIX, {n_embd, m.n_vocab}, false, m.output, error)) {
        return false;
    }
    // Factors a file carries apply whatever its scaling type says: a file without the type key
    // would otherwise run silently without them.
    const int64_t n_factors = hp.n_rot / 2;
    const bool long_and_short = hp.rope_scaling_type == "longrope" ||
                                tensor::get_tensor(m.meta, "rope_factors_long.weight") ||
                                tensor::get_tensor(m.meta, "rope_factors_short.weight");
    if (long_and_short) {
        if (!loader.get("rope_factors_long.weight", Kind::FACTORS, {n_factors}, false, m.rope_long, error) ||
            !loader.get("rope_factors_short.weight", Kind::FACTORS, {n_factors}, false, m.rope_short, error)) {
            return false;
        }
    } else if (!loader.get("rope_freqs.weight", Kind::FACTORS, {n_factors}, false, m.rope_freqs, error)) {
        return false;
    }
    // Sized once before the loop, so references into the vector stay valid while the layers are
    // filled.
    m.layers.resize(hp.n_layer);
    for (uint32_t i = 0; i < hp.n_layer; ++i) {
        LayerWeights& l = m.layers[i];
        const std::string p = "blk." + std::to_string(i) + ".";
        // The chain stops at the first failure, so error keeps the message of the tensor that
        // caused it.
        const bool ok =
            loader.get(p + "attn_norm.weight", Kind::VECTOR, {n_embd}, true, l.attn_norm, error) &&
            loader.get(p + "attn_q.weight", Kind::MATRIX, {n_embd, n_q}, true, l.wq, error) &&
            loader.get(p + "attn_q.bias", Kind::VECTOR, {n_q}, false, l.bq, error) &&
            loader.get(p + "attn_k.weight", Kind::MATRIX, {n_embd, n_kv}, true, l.wk, error) &&
            loader.get(p + "attn_k.bias", Kind::VECTOR, {n_kv}, false, l.bk, error) &&
            loader.get(p + "attn_v.weight", Kind::MATRIX, {n_embd, n_kv}, true, l.wv, error) &&
            loader.get(p + "attn_v.bias", Kind::VECTOR, {n_kv}, false, l.bv, error) &&
            loader.get(p + "attn_output.weight", Kind::MATRIX, {n_q, n_embd}, true, l.wo, error) &&
            loader.get(p + "attn_output.bias", Kind::VECTOR, {n_embd}, false, l.bo, error) &&
            loader.get(p + "ffn_norm.weight", Kind::VECTOR, {n_embd}, true, l.ffn_norm, error) &&
            loader.get(p + "ffn_gate.weight", Kind::MATRIX, {n_embd, n_ff}, true, l.ffn_gate, error) &&
            loader.get(p + "ffn_gate.bias", Kind::VECTOR, {n_ff}, false, l.b_gate, error) &&
            loader.get(p + "ffn_down.weight", Kind::MATRIX, {n_ff, n_embd}, true, l.ffn_down, error) &&
            loader.get(p + "ffn_down.bias", Kind::VECTOR, {n_embd}, false, l.b_down, error) &&
            loader.get(p + "ffn_up.weight", Kind::MATRIX, {n_embd, n_ff}, true, l.ffn_up, error) &&
            loader.get(p + "ffn_up.bias", Kind::VECTOR, {n_ff}, false, l.b_up, error);
        if (!ok) return false;
    }
    return true;
}

// Maps the file read-only (shared with every other reader of it) when asked and when its alignment
// keeps each tensor on such a boundary; else reads nothing yet but makes room for the data section.
bool prepare_storage(Model& m, const char* path, const GgufContext* gguf, int fd, bool use_mmap, std::string& error) {
    struct stat st;
    if (fstat(fd, &st) != 0) return error = "cannot stat the file", false;
    const size_t file_size = size_t(st.st_size);
    if (use_mmap && tensor::gguf_data_usable_in_place(gguf)) {
        m.mapping = tensor::MappedFile::open(path, &error);
        if (!m.mapping) return false;
        // The mapping opens the path a second time, apart from fd, so the path could by now lead
        // to a file of another length. Comparing sizes catches that before tensor offsets from the
        // header are applied to the mapping.
        if (m.mapping->size() != file_size) return error = "the file changed while it was loaded", false;
        return true;
    }
    const size_t data_size = file_size - tensor::gguf_get_data_offset(gguf);
    m.buffer = tensor::backend_buft_alloc_buffer(tensor::backend_cpu_buffer_type(), data_size);
    if (!m.buffer) return error = "cannot allocate " + std::to_string(data_size) + " bytes for the weights", false;
    tensor::backend_buffer_set_usage(m.buffer, tensor::BufferUsage::WEIGHTS);
    return true;
}

// Each resource is stored in the Model as soon as it exists, so the early returns need no cleanup
// of their own. Hyperparameters come before the vocabulary and the tensors because the shape
// checks depend on them.
bool load(Model& m, const char* path, const ModelParams& params, std::string& error) {
    tensor::GgufInitParams gp;
    // Only tensor descriptors go into m.meta at this point; their data gets its place later, from
    // prepare_storage and the tensor loaders.
    gp.no_alloc = true;
    gp.ctx = &m.meta;
    m.gguf = tensor::gguf_init_from_file(path, gp);
    const GgufContext* gguf = m.gguf;
    if (!gguf) return error = "cannot read the GGUF file", false;

    if (!read_hparams(gguf, m.hp, error)) return false;
    check_experts_hparams(m);
    const Tensor* embd = tensor::get_tensor(m.meta, "token_embd.weight");
    if (!embd) return error = "missing tensor 'token_embd.weight'", false;
    if (tensor::n_dims(embd) != 2 || embd->ne[0] != int64_t(m.hp.n_embd)) {
        // The row count is what defines the vocabulary size, so there is nothing to compare it
        // with. The message repeats the file's own count: with n_embd 2304, a tensor of 2048 by
        // 1000 is reported as expected 2304 by 1000.
        const int64_t expected[2] = {m.hp.n_embd, embd->ne[1]};
        return error = "tensor 'token_embd.weight' has wrong shape; expected " + shape_text(expected, 2) + ", got " +
                       shape_text(embd->ne, tensor::n_dims(embd)),
               false;
    }
    m.n_vocab = embd->ne[1];
    if (!vocab_load(m.vocab, gguf, m.n_vocab, error)) return false;
    m.vocab_only = params.vocab_only;
    // A vocabulary-only model stops here with its hyperparameters and vocabulary ready, but
    // without storage or layers.
    if (m.vocab_only) return true;

    const int fd = tensor::open_regular_file(path, &error);
    if (fd < 0) return false;
    // Closes the descriptor on every way out, exceptions included. The loader is declared after
    // the guard and so is destroyed before the descriptor closes.
    struct FdGuard {
        int fd;
        ~FdGuard() { close(fd); }
    } fd_guard{fd};
    if (!prepare_storage(m, path, gguf, fd, params.use_mmap, error)) return false;
    TensorLoader loader(m, gguf, fd);
    assign_devices(m);
    m.experts_ctx = tensor::init({0, nullptr, true});
    const bool loaded = m.hp.arch == "qwen35moe" ? load_qwen35moe_tensors(m, loader, error)
                                                 : load_minicpm_tensors(m, loader, error);
    if (!loaded) return false;
    // Paging in the whole file pays off only when the model reads it all: routed experts a slot bank
    // fills from the expert files, or copies made for an offload device, would be read for nothing.
    if (loader.all_mapped()) m.mapping->prefault();
    // Unused tensors are a warning rather than a failure: the model has what it asked for, but the
    // file may hold something this code does not apply.
    if (loader.unused_count() > 0) {
        LM_LOG_WARN("model_load_from_file: %zu tensors of '%s' are not used", loader.unused_count(),
                    tensor::escape_log_value(path).c_str());
    }
    return true;
}

}  // namespace

// Also runs on a half-loaded Model after a failure. Buffers go before the contexts that hold the
// tensor descriptors.
Model::~Model() {
    tensor::backend_buffer_free(buffer);
    for (tensor::Buffer* b : own_buffers) tensor::backend_buffer_free(b);
    tensor::free(experts_ctx);
    tensor::free(meta);
    tensor::gguf_free(gguf);
}

// The Model keeps ownership, so callers must not free the result. On a failed allocation nothing
// is recorded and null is returned.
tensor::Buffer* Model::own_buffer(tensor::BufferType* buft, size_t size) {
    tensor::Buffer* b = tensor::backend_buft_alloc_buffer(buft, size);
    if (b) own_buffers.push_back(b);
    return b;
}

ModelParams model_default_params() { return ModelParams{}; }

// Returns a model the caller must release with model_free, or null after logging the reason. A
// null path is treated as an empty one.
Model* model_load_from_file(const char* path, ModelParams params) {
    auto* model = new (std::nothrow) Model();
    if (!model) return nullptr;
    std::string error;
    bool ok = false;
    // Stored before open_experts, which receives nothing but the model and so can find the
    // parameters only there.
    model->params = params;
    try {
        open_experts(*model);
        // If anything throws, ok is still false, so an exception takes the same cleanup path as a
        // returned error.
        ok = load(*model, path ? path : "", params, error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!ok) {
        LM_LOG_ERROR("model_load_from_file: failed to load model from '%s': %s",
                     tensor::escape_log_value(path ? path : "").c_str(), error.c_str());
        delete model;
        return nullptr;
    }
    return model;
}

// Null is accepted, since deleting a null pointer does nothing.
void model_free(Model* model) { delete model; }

// These accessors need a non-null model. The hyperparameter values fit an int32 because loading
// bounds them, for example n_embd to 65536 and the context to 1,048,576.
int32_t model_n_embd(const Model* model) { return int32_t(model->hp.n_embd); }
int32_t model_n_layer(const Model* model) { return int32_t(model->hp.n_layer); }
int32_t model_n_head(const Model* model) { return int32_t(model->hp.n_head); }
int32_t model_n_head_kv(const Model* model) { return int32_t(model->hp.n_head_kv); }
int32_t model_n_ctx_train(const Model* model) { return int32_t(model->hp.n_ctx_train); }
int32_t model_n_rows(const Model* model) { return int32_t(model->n_vocab); }
// This pointer and the two below point into the model and become invalid once it is freed.
const Vocab* model_get_vocab(const Model* model) { return &model->vocab; }
const tensor::GgufContext* model_gguf(const Model* model) { return model->gguf; }
const tensor::Tensor* model_tensor_descriptor(const Model* model, const char* name) {
    return tensor::get_tensor(model->meta, name);
}

}  // namespace lm
