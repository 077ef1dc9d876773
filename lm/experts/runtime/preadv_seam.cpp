/*
 * Keeps the read function in one atomic pointer, so threads can fetch it during replacement.
 */
#include "preadv_seam.h"

#include <atomic>

namespace lm {

namespace {

std::atomic<PreadvFunction> current{::preadv};

}  // namespace

PreadvFunction preadv_function() { return current.load(); }

void set_preadv_function(PreadvFunction f) { current.store(f ? f : ::preadv); }

}  // namespace lm
