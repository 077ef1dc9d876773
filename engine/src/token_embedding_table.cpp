/*
 * Looks up single token embeddings on disk without keeping the table in memory. Loading checks the
 * tensor's metadata and records only the path, type, dimensions and byte position. Each lookup
 * then opens the file, seeks to one row, reads it and converts it to floats. The file must
 * therefore stay in place and unchanged for as long as the table is used.
 */
#include "token_embedding_table.h"

#include <cstdio>
#include <memory>

#include "lm/common_log.h"
#include "tensor/log.h"
#include "tensor/gguf.h"
#include "tensor/regular_file.h"

namespace {

bool convertible(tensor::Type type) {
    const tensor::TypeTraits* traits = tensor::get_type_traits(type);
    return type == tensor::Type::F32 || (traits && traits->to_float);
}

// Lets unique_ptr close the file on every return path; it does not call the deleter for a null
// pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool VoxCPM2TokenEmbeddingTable::load(const std::string& file) {
    free();
    tensor::Context* meta = nullptr;
    tensor::GgufContext* gguf = tensor::gguf_init_from_file(file.c_str(), {true, &meta});
    const bool ok = gguf && meta && load(file, gguf, tensor::get_tensor(meta, "token_embd.weight"));
    // Covers only a file that could not be parsed; the other load has already logged its own
    // reason.
    if (!gguf || !meta) {
        lm::log_err("VoxCPM2TokenEmbeddingTable: failed to open GGUF: %s\n", tensor::escape_log_value(file).c_str());
    }
    // The table holds copied numbers and no pointers into either context, so both can be released
    // here.
    tensor::gguf_free(gguf);
    tensor::free(meta);
    return ok;
}

bool VoxCPM2TokenEmbeddingTable::load(const std::string& file, const tensor::GgufContext* gguf,
                                      const tensor::Tensor* t) {
    free();
    bool ok = false;
    const int64_t id = tensor::gguf_find_tensor(gguf, "token_embd.weight");
    if (id < 0) {
        lm::log_err("VoxCPM2TokenEmbeddingTable: token_embd.weight not found in %s\n",
                    tensor::escape_log_value(file).c_str());
    } else if (!t || tensor::n_dims(t) < 2) {
        lm::log_err("VoxCPM2TokenEmbeddingTable: invalid token_embd.weight metadata\n");
    } else if (!convertible(t->type)) {
        lm::log_err("VoxCPM2TokenEmbeddingTable: unsupported token embedding type %s\n", tensor::type_name(t->type));
    } else {
        // Fields are set only after all the checks pass, so a failed load leaves the table in the
        // empty state that free() made.
        path = file;
        type = t->type;
        n_embd = int32_t(t->ne[0]);
        n_vocab = int32_t(t->ne[1]);
        // Bytes of one row in its stored type, not in floats.
        row_size = tensor::row_size(type, n_embd);
        // Absolute file position: the start of the data section plus the tensor's offset within
        // it. With 4096 and 1024 the table starts at 5120, and row 3 of 512-byte rows is at 5120 +
        // 3 * 512 = 6656.
        data_offset = tensor::gguf_get_data_offset(gguf) + tensor::gguf_get_tensor_offset(gguf, id);
        lm::log_inf("VoxCPM2TokenEmbeddingTable: loaded metadata vocab=%d embd=%d type=%s\n", n_vocab, n_embd,
                    tensor::type_name(type));
        ok = true;
    }
    return ok;
}

// Fills out with n_embd floats. On failure out keeps its old content, because it is resized only
// after the row has been read and its type checked.
bool VoxCPM2TokenEmbeddingTable::embedding_for_token(int32_t id, std::vector<float>& out) const {
    if (path.empty() || n_embd <= 0 || n_vocab <= 0 || row_size == 0) {
        lm::log_err("VoxCPM2TokenEmbeddingTable: table is not loaded\n");
        return false;
    }
    if (id < 0 || id >= n_vocab) {
        lm::log_err("VoxCPM2TokenEmbeddingTable: token id %d out of range [0, %d)\n", id, n_vocab);
        return false;
    }
    std::string reason;
    std::unique_ptr<std::FILE, FileCloser> file(tensor::fopen_regular_file(path.c_str(), &reason));
    if (!file) {
        lm::log_err("VoxCPM2TokenEmbeddingTable: failed to open %s: %s\n", tensor::escape_log_value(path).c_str(),
                    reason.c_str());
        return false;
    }
    if (fseeko(file.get(), off_t(data_offset + uint64_t(id) * row_size), SEEK_SET) != 0) {
        lm::log_err("VoxCPM2TokenEmbeddingTable: seek failed for token %d\n", id);
        return false;
    }
    std::vector<uint8_t> row(row_size);
    // A short read counts as a failure, so a truncated file cannot yield a partly filled row.
    if (std::fread(row.data(), 1, row.size(), file.get()) != row.size()) {
        lm::log_err("VoxCPM2TokenEmbeddingTable: read failed for token %d\n", id);
        return false;
    }
    const tensor::TypeTraits* traits = tensor::get_type_traits(type);
    if (!traits || !traits->to_float) {
        lm::log_err("VoxCPM2TokenEmbeddingTable: unsupported token embedding type %s\n", tensor::type_name(type));
        return false;
    }
    out.resize(size_t(n_embd));
    traits->to_float(row.data(), out.data(), n_embd);
    return true;
}

// Returns to the unloaded state, which lookups recognise by the empty path and zero sizes. No file
// is open between calls, so there is nothing to close.
void VoxCPM2TokenEmbeddingTable::free() {
    path.clear();
    data_offset = 0;
    row_size = 0;
    n_embd = 0;
    n_vocab = 0;
    type = tensor::Type::COUNT;
}
