#include "moe_runtime_env.h"

#include <cstdlib>
#include <cstring>

#include "env_switch.h"

namespace lm {

int moe_ssd_io_threads() {
    static const int threads = [] {
        const char* v = std::getenv("LLAMA_MOE_IO_THREADS");
        const int n = v ? std::atoi(v) : 0;
        return n >= 1 && n <= 64 ? n : 4;
    }();
    return threads;
}

int nocache_mode() {
    static const int mode = [] {
        const char* v = std::getenv("LLAMA_MOE_F_NOCACHE");
        if (!v || !*v || std::strcmp(v, "0") == 0) return 0;
        return std::strcmp(v, "auto") == 0 ? -1 : 1;
    }();
    return mode;
}

ReadMode read_mode() {
    static const ReadMode mode = env_switch("LLAMA_MOE_DUMMY_READ")  ? ReadMode::Dummy
                                 : env_switch("LLAMA_MOE_SKIP_READ") ? ReadMode::Skip
                                                                     : ReadMode::Normal;
    return mode;
}

int read_delay_us() {
    static const int delay = [] {
        const char* v = std::getenv("LLAMA_MOE_READ_DELAY_US");
        return v ? std::atoi(v) : 0;
    }();
    return delay;
}

bool log_every_step() {
    static const bool every = env_switch("LLAMA_MOE_LOG_EVERY_STEP");
    return every;
}

bool park_window_on() {
    const char* v = std::getenv("LLAMA_MOE_PARK_WINDOW");
    return !(v && v[0] == '0');
}

}  // namespace lm
