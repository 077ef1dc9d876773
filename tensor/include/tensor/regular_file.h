// Opening a file that must be a regular one, such as a model file named on a command line.
#pragma once

#include <cstdio>
#include <string>

namespace tensor {

// A descriptor for reading path, or -1 with the reason in *reason ("cannot open: <system reason>",
// "not a regular file"...). A FIFO or a device is refused without waiting for a writer or a device:
// the file's type is checked on a descriptor opened without blocking, which is made blocking again
// before it is handed back.
int open_regular_file(const char* path, std::string* reason);

// The same as a stream opened for reading in binary mode; null when refused.
std::FILE* fopen_regular_file(const char* path, std::string* reason);

}  // namespace tensor
