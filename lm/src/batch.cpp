/*
 * Allocates and releases the arrays of a Batch, which belong together: batch_init leaves one extra
 * null entry at the end of seq_id, and batch_free, which is not told the size, stops there.
 */
#include "lm/lm.h"

namespace lm {

Batch batch_init(int32_t n_alloc, int32_t embd, int32_t n_seq_max) {
    Batch batch;
    // Refused sizes give a batch whose arrays are all null, which batch_free accepts.
    if (n_alloc < 1 || n_seq_max < 1 || embd < 0) return batch;
    if (embd > 0) {
        batch.embd = new float[size_t(n_alloc) * size_t(embd)]();
    } else {
        batch.token = new Token[size_t(n_alloc)]();
    }
    batch.pos = new Pos[size_t(n_alloc)]();
    batch.n_seq_id = new int32_t[size_t(n_alloc)]();
    batch.seq_id = new SeqId*[size_t(n_alloc) + 1]();
    for (int32_t i = 0; i < n_alloc; ++i) batch.seq_id[i] = new SeqId[size_t(n_seq_max)]();
    batch.logits = new int8_t[size_t(n_alloc)]();
    return batch;
}

void batch_free(Batch batch) {
    delete[] batch.token;
    delete[] batch.embd;
    delete[] batch.pos;
    delete[] batch.n_seq_id;
    if (batch.seq_id) {
        for (int32_t i = 0; batch.seq_id[i]; ++i) delete[] batch.seq_id[i];
    }
    delete[] batch.seq_id;
    delete[] batch.logits;
}

}  // namespace lm
