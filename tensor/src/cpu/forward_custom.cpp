#include <algorithm>
#include <exception>
#include <mutex>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

// Runs the caller's function on its tasks. Nothing the function throws may leave a worker thread,
// so each task catches and the first message fails the node.
bool forward_map_custom(const ComputeParams& params, Tensor* dst, std::string& error) {
    void* const fun = get_op_pointer(dst, 0);
    void* const userdata = get_op_pointer(dst, 2);
    const int n_tasks = dst->op_params[4];
    const int nth = n_tasks < 1 ? params.n_threads : std::min(n_tasks, params.n_threads);
    std::mutex mutex;
    std::string failure;
    ThreadPool::instance().run_on_threads(nth, [&](int ith) {
        try {
            if (dst->op == Op::MAP_CUSTOM1) {
                reinterpret_cast<CustomOp1>(fun)(dst, dst->src[0], ith, nth, userdata);
            } else {
                reinterpret_cast<CustomOp2>(fun)(dst, dst->src[0], dst->src[1], ith, nth, userdata);
            }
        } catch (const std::exception& e) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (failure.empty()) failure = std::string("custom operation threw: ") + e.what();
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (failure.empty()) failure = "custom operation threw";
        }
    });
    error = failure;
    return failure.empty();
}

}  // namespace tensor::cpu
