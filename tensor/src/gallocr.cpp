#include <algorithm>
#include <map>
#include <new>
#include <unordered_map>

#include "context.h"
#include "tensor/backend.h"
#include "tensor/log.h"

namespace tensor {

// Gives buffer new zeroed memory of size bytes in place of its old memory (buffer.cpp).
bool backend_buffer_regrow(Buffer* buffer, size_t size);

namespace {

constexpr size_t kAlignment = 64;

size_t align_up(size_t n) { return (n + kAlignment - 1) / kAlignment * kAlignment; }

const Tensor* root_of(const Tensor* t) { return t->view_src ? t->view_src : t; }

// Best-fit placement of blocks in one growing address range.
class FreeList {
public:
    size_t allocate(size_t size) {
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->second >= size && (best == free_.end() || it->second < best->second)) best = it;
        }
        if (best == free_.end()) {
            // Grow the range, absorbing a free block that ends at its top.
            size_t offset = high_;
            if (!free_.empty()) {
                auto last = std::prev(free_.end());
                if (last->first + last->second == high_) {
                    offset = last->first;
                    free_.erase(last);
                }
            }
            high_ = offset + size;
            return offset;
        }
        const size_t offset = best->first;
        const size_t rest = best->second - size;
        free_.erase(best);
        if (rest > 0) free_[offset + size] = rest;
        return offset;
    }

    void release(size_t offset, size_t size) {
        auto next = free_.lower_bound(offset);
        if (next != free_.end() && offset + size == next->first) {
            size += next->second;
            next = free_.erase(next);
        }
        if (next != free_.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == offset) {
                prev->second += size;
                return;
            }
        }
        free_[offset] = size;
    }

    size_t high_water() const { return high_; }

private:
    std::map<size_t, size_t> free_;  // offset -> size
    size_t high_ = 0;
};

}  // namespace

struct Gallocr {
    BufferType* buft = nullptr;
    Buffer* buffer = nullptr;
    std::unordered_map<const Tensor*, size_t> plan;  // tensor -> offset
    size_t plan_size = 0;

    bool needs_memory(const Tensor* t) const {
        return !t->view_src && !is_poison(t) && (!t->data || (buffer && t->buffer == buffer));
    }

    bool make_plan(Graph* g);
    bool ensure_buffer(size_t size);
};

// Places every tensor that needs memory; a node's block returns to the free list once its last
// reader (direct or through a view) has run, unless it must survive the graph.
bool Gallocr::make_plan(Graph* g) {
    if (g->overflowed) {
        log_error("tensor: gallocr: graph is over its node budget");
        return false;
    }
    std::unordered_map<const Tensor*, size_t> last_use;
    for (size_t i = 0; i < g->nodes.size(); ++i) {
        const Tensor* node = g->nodes[i];
        if (is_poison(node)) {
            log_error("tensor: gallocr: graph holds a poisoned node (%s)", g->ctx->error.c_str());
            return false;
        }
        for (const Tensor* s : node->src) {
            if (s) last_use[root_of(s)] = i;
        }
        if (node->view_src) last_use[node->view_src] = std::max(last_use[node->view_src], i);
    }
    plan.clear();
    FreeList blocks;
    for (const Tensor* leaf : g->leafs) {
        if (needs_memory(leaf)) plan[leaf] = blocks.allocate(align_up(nbytes(leaf)));
    }
    std::vector<std::vector<const Tensor*>> expiring(g->nodes.size());
    for (const auto& [t, i] : last_use) {
        const bool keep = (t->flags & (FLAG_INPUT | FLAG_OUTPUT | FLAG_CONSTANT)) || t->op == Op::NONE;
        if (!keep) expiring[i].push_back(t);
    }
    for (size_t i = 0; i < g->nodes.size(); ++i) {
        const Tensor* node = g->nodes[i];
        if (needs_memory(node)) plan[node] = blocks.allocate(align_up(nbytes(node)));
        // Release by offset so that equal graphs always get equal placements.
        std::vector<std::pair<size_t, size_t>> released;
        for (const Tensor* t : expiring[i]) {
            auto it = plan.find(t);
            if (it != plan.end()) released.emplace_back(it->second, align_up(nbytes(t)));
        }
        std::sort(released.begin(), released.end());
        for (const auto& [offset, size] : released) blocks.release(offset, size);
    }
    plan_size = blocks.high_water();
    return true;
}

bool Gallocr::ensure_buffer(size_t size) {
    if (buffer && backend_buffer_get_size(buffer) >= size) return true;
    // Grown in place, so tensors of other graphs placed here still count as ours and are placed
    // anew when their graph is allocated again.
    // By half again at least, so that a graph growing a little each step regrows only now and then.
    if (buffer) return backend_buffer_regrow(buffer, std::max(size, backend_buffer_get_size(buffer) * 3 / 2));
    buffer = backend_buft_alloc_buffer(buft, std::max<size_t>(size, 1));
    if (!buffer) return false;
    backend_buffer_set_usage(buffer, BufferUsage::COMPUTE);
    return true;
}

Gallocr* gallocr_new(BufferType* buft) {
    if (!buft) return nullptr;
    auto* ga = new (std::nothrow) Gallocr();
    if (ga) ga->buft = buft;
    return ga;
}

void gallocr_free(Gallocr* ga) {
    if (!ga) return;
    backend_buffer_free(ga->buffer);
    delete ga;
}

bool gallocr_reserve(Gallocr* ga, Graph* g) {
    if (!ga || !g || !ga->make_plan(g)) return false;
    return ga->ensure_buffer(ga->plan_size);
}

bool gallocr_alloc_graph(Gallocr* ga, Graph* g) {
    if (!gallocr_reserve(ga, g)) return false;
    auto* base = static_cast<uint8_t*>(backend_buffer_get_base(ga->buffer));
    for (const auto& [t, offset] : ga->plan) {
        auto* placed = const_cast<Tensor*>(t);
        placed->data = base + offset;
        placed->buffer = ga->buffer;
        write_constant(placed);
    }
    for (Tensor* t : g->leafs) resolve_view(t);
    for (Tensor* t : g->nodes) resolve_view(t);
    return true;
}

size_t gallocr_get_buffer_size(Gallocr* ga, int buffer_id) {
    if (!ga || buffer_id != 0) return 0;
    return backend_buffer_get_size(ga->buffer);
}

}  // namespace tensor
