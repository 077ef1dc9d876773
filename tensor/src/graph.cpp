/*
 * Creates graphs owned by a context and fills them with a root tensor and all it depends on,
 * sources first. Tensors with Op::NONE go to leafs and the others to nodes, while members covers
 * both, so repeated expansions add a shared source once. An expansion that exceeds the budget is
 * undone as a whole, and the graph then ignores further ones.
 */
#include <utility>

#include "context.h"
#include "tensor/log.h"

namespace tensor {

namespace {

// Indexed by the value of Op, so the order must match the enum; the assertion below checks only
// the count.
constexpr const char* kOpNames[] = {
    "NONE",     "VIEW",   "RESHAPE",  "PERMUTE", "TRANSPOSE", "CPY",      "CONT",   "ADD",
    "SUB",      "MUL",    "DIV",      "SCALE",   "SCALE_BIAS", "STEP",    "TANH",   "SILU",
    "SIN",      "COS",    "EXP",      "SQR",     "SUM",        "REPEAT",  "RMS_NORM", "MUL_MAT",
    "SOFT_MAX", "ROPE",   "CONCAT",   "GET_ROWS", "ARANGE",    "IM2COL",  "CONV_1D_DW", "CONV_TRANSPOSE_1D",
    "CONV_1D",  "SNAKE",  "SWIGLU", "SNAKE_RESIDUAL_UNIT", "ATTENTION", "MUL_MAT_ID",
    "ARGSORT", "MAP_CUSTOM1", "MAP_CUSTOM2", "POISON",
};
static_assert(sizeof(kOpNames) / sizeof(kOpNames[0]) == size_t(Op::COUNT), "every op needs a name");

void rollback(Graph* g, size_t n_nodes, size_t n_leafs) {
    // Members are erased first, while the lists still hold the tensors to remove.
    for (size_t i = n_nodes; i < g->nodes.size(); ++i) g->members.erase(g->nodes[i]);
    for (size_t i = n_leafs; i < g->leafs.size(); ++i) g->members.erase(g->leafs[i]);
    g->nodes.resize(n_nodes);
    g->leafs.resize(n_leafs);
}

// Appends t to its list; false when that would exceed the budget.
bool append(Graph* g, Tensor* t) {
    std::vector<Tensor*>& list = t->op == Op::NONE ? g->leafs : g->nodes;
    // The budget applies to each list separately: a size of 2 admits two leafs and two nodes.
    if (list.size() >= g->size) return false;
    list.push_back(t);
    g->members.insert(t);
    return true;
}

}  // namespace

const char* op_name(Op op) {
    const int i = int(op);
    return i >= 0 && i < int(Op::COUNT) ? kOpNames[i] : "UNKNOWN";
}

Graph* new_graph(Context* ctx) { return new_graph_custom(ctx, DEFAULT_GRAPH_SIZE, false); }

Graph* new_graph_custom(Context* ctx, size_t size, bool grads) {
    if (grads) {
        log_error("tensor: new_graph_custom: gradients are not supported");
        return nullptr;
    }
    auto g = std::make_unique<Graph>();
    g->ctx = ctx;
    g->size = size;
    // The context owns the graph, and the caller gets a plain pointer to it.
    ctx->graphs.push_back(std::move(g));
    return ctx->graphs.back().get();
}

void build_forward_expand(Graph* g, Tensor* root) {
    // A root that is already a member has its sources in the graph too, since each is appended
    // after them.
    if (!g || !root || g->overflowed || g->members.count(root)) return;
    const size_t n_nodes = g->nodes.size();
    const size_t n_leafs = g->leafs.size();
    // Depth-first in source order, each tensor after its sources; a stack instead of recursion
    // because long chains (thousands of nodes) would exhaust the call stack.
    std::vector<std::pair<Tensor*, int>> stack{{root, 0}};
    std::unordered_set<const Tensor*> on_stack{root};
    while (!stack.empty()) {
        auto& [t, next] = stack.back();
        if (next < MAX_SRC) {
            Tensor* s = t->src[next++];
            // A source on the stack but not yet a member is an ancestor of t or t itself, so
            // skipping it keeps a cycle from looping forever.
            if (s && !g->members.count(s) && !on_stack.count(s)) {
                on_stack.insert(s);
                // May reallocate the stack and invalidate t and next, so next is advanced
                // beforehand and the loop fetches the top again.
                stack.emplace_back(s, 0);
            }
            continue;
        }
        if (!append(g, t)) {
            rollback(g, n_nodes, n_leafs);
            g->overflowed = true;
            log_error("tensor: graph budget of %d nodes exceeded", int(g->size));
            return;
        }
        stack.pop_back();
    }
}

int graph_n_nodes(const Graph* g) { return int(g->nodes.size()); }

Tensor* graph_node(Graph* g, int i) {
    const int n = int(g->nodes.size());
    // Negative indices count from the end: with 5 nodes, -1 is node 4 and -6 gives null.
    if (i < 0) i += n;
    return i >= 0 && i < n ? g->nodes[size_t(i)] : nullptr;
}

int graph_n_leafs(const Graph* g) { return int(g->leafs.size()); }

Tensor* graph_leaf(Graph* g, int i) {
    const int n = int(g->leafs.size());
    if (i < 0) i += n;
    return i >= 0 && i < n ? g->leafs[size_t(i)] : nullptr;
}

bool graph_overflowed(const Graph* g) { return g->overflowed; }

}  // namespace tensor
