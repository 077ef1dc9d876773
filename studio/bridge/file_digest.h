// SHA-256 of whole files, read in fixed blocks so memory stays flat however large the file.
#pragma once

#include <QString>

namespace FileDigest {

inline constexpr qsizetype blockSize = 8 * 1024 * 1024;

// 64 lowercase hexadecimal characters. Throws std::system_error when the file cannot be opened or read.
QString sha256(const QString& path);

}  // namespace FileDigest
