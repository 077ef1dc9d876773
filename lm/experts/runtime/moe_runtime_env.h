// The slot runtime's switches that are read once per process, at first use.
#pragma once

namespace lm {

enum class ReadMode { Normal, Dummy, Skip };

// Threads per read wave: LLAMA_MOE_IO_THREADS in 1..64, else 4.
int moe_ssd_io_threads();
// LLAMA_MOE_F_NOCACHE: 0 off, -1 auto (only ubatches wider than the windows), 1 always.
int nocache_mode();
ReadMode read_mode();
int read_delay_us();
bool log_every_step();
// LLAMA_MOE_PARK_WINDOW: parking is on unless the value starts with '0'. Read at every call, so a
// process can switch it between parkings.
bool park_window_on();

}  // namespace lm
