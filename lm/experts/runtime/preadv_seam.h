// The positioned vector read that expert reads go through, replaceable so that tests can return
// partial reads, interruptions and the end of a file.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

namespace lm {

using PreadvFunction = ssize_t (*)(int fd, const iovec* iov, int n, off_t offset);

PreadvFunction preadv_function();
// Null restores the system's preadv.
void set_preadv_function(PreadvFunction f);

}  // namespace lm
