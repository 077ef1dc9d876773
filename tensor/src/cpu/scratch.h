// Per-thread working memory that kernels keep from call to call. It only grows, so the next
// operation, or the same graph run again, works in pages that are already there: a large vector
// freed and allocated anew on every call is mapped and faulted in afresh each time.
#pragma once

#include <cstddef>

namespace tensor::cpu {

// What the memory holds: uses that are alive at the same time on one thread need different kinds.
enum class Scratch {
    mul_mat_columns,
    mul_mat_up,
    mul_mat_id_columns,
    mul_mat_id_products,
    conv_input,
    conv_panels,
    conv_panel,
    conv_weights,
    conv_weight_row,
    conv_tile,
    unit_weights,
    unit_inner,
    unit_row,
    unit_output,
    attention_scores,
    attention_mask,
    attention_keys,
    attention_queries,
    count,
};

// At least `floats` floats starting on a cache line, owned by the calling thread; valid until the
// thread asks for the same kind again.
float* scratch_floats(Scratch kind, size_t floats);

}  // namespace tensor::cpu
