// Putting one finished file at a path the user named, whatever already stands there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class FileWriteStatus { OK, CANNOT_CREATE, WRITE_FAILED };

struct FileWriteResult {
    FileWriteStatus status = FileWriteStatus::OK;
    int error = 0;  // errno of the step that failed
};

// Symbolic links at `path` are followed to their final target and stay links. A regular file there
// (or a new one) appears only once complete, so a failed write leaves the old file or none; a device
// or FIFO is written in place, and a FIFO nobody reads is refused rather than waited on.
FileWriteResult write_output_file(const std::string& path, const std::vector<uint8_t>& bytes);
