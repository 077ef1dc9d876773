// The per-context engine of expert streaming: for every mixture-of-experts layer it keeps which
// expert lives in which slot of the bank tensors (or of the layer's decode window), reads missing
// experts from the expert files, and rewrites the router's expert ids into slot ids inside the
// compute graph. Configuration errors are thrown as std::runtime_error with a complete message.
#pragma once

#include <cstdint>
#include <memory>

#include "tensor/tensor.h"

namespace lm {

struct Model;

constexpr int32_t kSlotFree = -1;
// Claimed by a read in flight or deferred: never evicted, and kept by every reset of the maps.
constexpr int32_t kSlotReserved = -2;

class moe_slot_runtime {
public:
    struct counters {
        int64_t process_ns, read_ids_ns, install_ns, write_ids_ns, misses, bytes, unique;
    };

    // The custom operations of the graph hold this object's address, so it never moves.
    explicit moe_slot_runtime(const Model& model);
    ~moe_slot_runtime();
    moe_slot_runtime(const moe_slot_runtime&) = delete;
    moe_slot_runtime& operator=(const moe_slot_runtime&) = delete;

    bool uses_layer(int il) const;
    bool lookahead_prefetch_enabled() const;
    int lookahead_prefetch_depth() const;
    void set_lookahead_prefetch_depth(int depth);
    // The next layer's predicted experts, taken by the next build_slot_ids_tensor.
    void set_lookahead_pred(tensor::Tensor* pred);
    int matmul_split() const;
    int decode_window() const;
    int window_max_rows() const;

    // Graph construction: the slot ids that replace the router's ids of layer il (the ids
    // themselves for a layer the runtime does not serve), and a copy of a, computed after b, that
    // has finished the layer's deferred reads.
    tensor::Tensor* build_slot_ids_tensor(tensor::Context* g, tensor::Tensor* ids, int il);
    tensor::Tensor* build_deferred_trigger(tensor::Context* g, tensor::Tensor* a, tensor::Tensor* b, int il);

    // The mapping of one ubatch's ids of layer il into slot ids; throws on failure.
    // pred, when given, is the next layer's predicted experts for the look-ahead.
    void process(int il, const tensor::Tensor* ids_in, tensor::Tensor* ids_out, const tensor::Tensor* pred);
    void process_deferred(int il);

    static void map_custom(tensor::Tensor* dst, const tensor::Tensor* a, int ith, int nth, void* userdata);
    static void map_custom_lookahead(tensor::Tensor* dst, const tensor::Tensor* a, const tensor::Tensor* b, int ith,
                                     int nth, void* userdata);
    static void map_custom_deferred(tensor::Tensor* dst, const tensor::Tensor* a, const tensor::Tensor* b, int ith,
                                    int nth, void* userdata);

    // Hands the expert memory back while the context is idle, and takes it again before use; the
    // maps start empty afterwards, so experts are read again on demand.
    void park_expert_memory();
    void ensure_unparked();
    // Fills the decode windows from the prewarm table.
    void prewarm_experts();

    counters counters_snapshot() const;
    void add_process_ns(int64_t ns);

    struct impl;

private:
    std::unique_ptr<impl> impl_;
};

}  // namespace lm
