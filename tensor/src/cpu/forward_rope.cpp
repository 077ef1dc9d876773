// Forward computation of the rotary position embedding (adjacent-pair and half-split layouts).
#include <algorithm>
#include <vector>

#include "context.h"
#include "cpu/compute.h"
#include "cpu/rope_rows.h"
#include "cpu/thread_pool.h"

namespace tensor::cpu {

bool forward_rope(const ComputeParams& params, Tensor* dst, std::string& error) {
    const Tensor* a = dst->src[0];
    const Tensor* pos = dst->src[1];
    // Checked before any work, so a failure leaves dst untouched. Equal types let one flag choose
    // the path for both reading and writing.
    if ((a->type != Type::F32 && a->type != Type::F16) || dst->type != a->type || pos->type != Type::I32) {
        error = "rope: needs F32 or F16 input of the result's type and I32 positions";
        return false;
    }
    const Rope rope = rope_of(dst, dst->src[2]);
    const int64_t D = a->ne[0], H = a->ne[1], T = a->ne[2];
    const bool f16 = a->type == Type::F16;

    auto tokens = [&](int64_t begin, int64_t end) {
        // The cache belongs to the thread and may hold another node's angles, so use(rope) has to
        // come before at().
        AngleCache& cache = AngleCache::of_thread();
        cache.use(rope);
        std::vector<float> in(f16 ? D : 0), out(f16 ? D : 0);
        for (int64_t item = begin; item < end; ++item) {
            // Items count tokens first, then the outer dimension: with T = 10, item 23 is token 3
            // of i3 = 2.
            const int64_t t = item % T, i3 = item / T;
            // Angles depend on the token alone, so one lookup serves all H rows.
            const float* cs = cache.at(rope, position_at(pos, t));
            for (int64_t h = 0; h < H; ++h) {
                const char* src = static_cast<const char*>(a->data) + h * a->nb[1] + t * a->nb[2] + i3 * a->nb[3];
                char* dst_row = static_cast<char*>(dst->data) + h * dst->nb[1] + t * dst->nb[2] + i3 * dst->nb[3];
                if (!f16) {
                    const auto* x = reinterpret_cast<const float*>(src);
                    rotate_row(rope, cs, x, reinterpret_cast<float*>(dst_row), D);
                    continue;
                }
                fp16_to_fp32_row(reinterpret_cast<const fp16_t*>(src), in.data(), D);
                rotate_row(rope, cs, in.data(), out.data(), D);
                fp32_to_fp16_row(out.data(), reinterpret_cast<fp16_t*>(dst_row), D);
            }
        }
    };
    // An item rotates D * H values, so with D = 64 and H = 8 a chunk is 16 tokens.
    const int64_t grain = std::max<int64_t>(1, 8192 / std::max<int64_t>(1, D * H));
    ThreadPool::instance().parallel_for(T * a->ne[3], grain, params.n_threads, tokens);
    return true;
}

}  // namespace tensor::cpu
