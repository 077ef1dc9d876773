/*
 * Runs a graph on the CPU and copies bytes into and out of tensors. A backend holds no more than a
 * thread count; tensor memory comes from the buffer type or from a context. A compute call refuses
 * overflowed or poisoned graphs, then points the leafs at their memory, then runs the nodes in
 * stored order, so a node must stand after those it reads. Views may be built before their root
 * has memory, which is why compute, set and get each resolve them first.
 */
#include "tensor/backend.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/thread_pool.h"
#include "tensor/log.h"

namespace tensor {

struct Backend {
    int n_threads = 1;
};

namespace {

bool is_view_op(Op op) { return op == Op::VIEW || op == Op::RESHAPE || op == Op::PERMUTE || op == Op::TRANSPOSE; }

bool graph_is_poisoned(const Graph* g) {
    for (const Tensor* t : g->nodes) {
        if (is_poison(t)) return true;
    }
    return false;
}

}  // namespace

void backend_load_all() {}

Backend* backend_cpu_init() {
    auto* b = new (std::nothrow) Backend();
    if (b) b->n_threads = backend_cpu_default_n_threads();
    return b;
}

Backend* backend_init_by_name(const char* name, const char*) {
    if (!name || strcasecmp(name, "cpu") != 0) return nullptr;
    return backend_cpu_init();
}

Backend* backend_init_best() { return backend_cpu_init(); }

void backend_free(Backend* backend) { delete backend; }

const char* backend_name(const Backend*) { return "CPU"; }

bool backend_is_cpu(const Backend* backend) { return backend != nullptr; }

void backend_cpu_set_n_threads(Backend* backend, int n_threads) {
    if (backend && n_threads >= 1) backend->n_threads = n_threads;
}

int backend_cpu_get_n_threads(const Backend* backend) { return backend ? backend->n_threads : 1; }

int backend_cpu_default_n_threads() {
    // The studio sets OMP_NUM_THREADS for the engine to the job's thread count.
    if (const char* env = std::getenv("OMP_NUM_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && n >= 1 && n <= 4096) return int(n);
    }
    return cpu::available_cpus();
}

BufferType* backend_get_default_buffer_type(Backend*) { return backend_cpu_buffer_type(); }

void backend_synchronize(Backend*) {}

Status backend_graph_compute(Backend* backend, Graph* graph) {
    if (!backend || !graph) return Status::FAILED;
    if (graph->overflowed || graph_is_poisoned(graph)) {
        log_error("tensor: backend_graph_compute: graph is %s", graph->overflowed ? "over its node budget" : "poisoned");
        return Status::FAILED;
    }
    for (Tensor* leaf : graph->leafs) {
        resolve_view(leaf);
        // A tensor of zero bytes may have no address, so only one that needs bytes is refused.
        if (!leaf->data && nbytes(leaf) > 0) {
            log_error("tensor: backend_graph_compute: leaf '%s' has no memory", leaf->name.c_str());
            return Status::ALLOC_FAILED;
        }
    }
    const cpu::ComputeParams params{backend->n_threads};
    cpu::ThreadPool::instance().expect_threads(backend->n_threads);
    for (size_t i = 0; i < graph->nodes.size(); ++i) {
        Tensor* node = graph->nodes[i];
        resolve_view(node);
        if (!node->data && nbytes(node) > 0) {
            log_error("tensor: backend_graph_compute: node %zu (%s) has no memory", i, op_name(node->op));
            return Status::ALLOC_FAILED;
        }
        // View ops share their root's memory and have nothing to compute. The skip follows the
        // memory check, so a view of an unplaced root still fails.
        if (is_view_op(node->op) || nelements(node) == 0) continue;
        std::string error;
        // The first failure ends the run; results of earlier nodes stay written.
        if (!cpu::compute_forward(params, node, error)) {
            log_error("tensor: backend_graph_compute: node %zu (%s): %s", i, op_name(node->op), error.c_str());
            return Status::FAILED;
        }
    }
    return Status::SUCCESS;
}

bool backend_tensor_set(Tensor* t, const void* data, size_t offset, size_t size) {
    resolve_view(t);
    // make_view copies neither the constant flag nor any write protection to a view, so both are
    // looked up at the root. One step suffices because view_src is never itself a view.
    const Tensor* root = t->view_src ? t->view_src : t;
    if (root->flags & FLAG_CONSTANT) {
        log_error("tensor: backend_tensor_set: '%s' is a constant", t->name.c_str());
        return false;
    }
    // Tensors in a context's arena have no buffer, and a null buffer counts as writable.
    if (backend_buffer_is_read_only(root->buffer)) {
        log_error("tensor: backend_tensor_set: '%s' lies in read-only memory", t->name.c_str());
        return false;
    }
    if (!t->data) {
        log_error("tensor: backend_tensor_set: '%s' has no memory", t->name.c_str());
        return false;
    }
    // Subtracting avoids a wrapping offset + size: of 100 bytes, offset 90 leaves 10, so size 20
    // is refused.
    if (offset > nbytes(t) || size > nbytes(t) - offset) {
        log_error("tensor: backend_tensor_set: [%zu, %zu) is outside '%s' (%zu bytes)", offset, offset + size,
                  t->name.c_str(), nbytes(t));
        return false;
    }
    if (size > 0) std::memcpy(static_cast<uint8_t*>(t->data) + offset, data, size);
    return true;
}

bool backend_tensor_get(const Tensor* t, void* data, size_t offset, size_t size) {
    // The cast lets a view store its address; the tensor's contents stay untouched.
    resolve_view(const_cast<Tensor*>(t));
    if (!t->data) {
        log_error("tensor: backend_tensor_get: '%s' has no memory", t->name.c_str());
        return false;
    }
    if (offset > nbytes(t) || size > nbytes(t) - offset) {
        log_error("tensor: backend_tensor_get: [%zu, %zu) is outside '%s' (%zu bytes)", offset, offset + size,
                  t->name.c_str(), nbytes(t));
        return false;
    }
    if (size > 0) std::memcpy(data, static_cast<const uint8_t*>(t->data) + offset, size);
    return true;
}

}  // namespace tensor
