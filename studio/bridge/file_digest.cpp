/*
 * Feeds a file block by block into an OpenSSL digest until read() returns 0, then writes the
 * result as hexadecimal text. Failures here go through fail(), and the context and buffer free
 * themselves when it throws.
 */
#include "bridge/file_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include "model/regular_file.h"

namespace FileDigest {

namespace {

// The default reads errno at the call, before the message is built; the OpenSSL steps pass a code
// of their own.
[[noreturn]] void fail(const char* action, const QString& path, int error = errno) {
    throw std::system_error(error, std::generic_category(), std::string(action) + " " + path.toStdString());
}

struct FreeDigest {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

QString hex(const unsigned char* bytes, unsigned int count) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), count).toHex());
}

}  // namespace

QString sha256(const QString& path) {
    const UniqueFd file = RegularFile::openForReading(path);

    const std::unique_ptr<EVP_MD_CTX, FreeDigest> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) fail("Could not hash", path, ENOMEM);
    // Eight mebibytes are too much for a usual thread stack, and zeroing them first would be
    // wasted work.
    const auto block = std::make_unique_for_overwrite<unsigned char[]>(blockSize);
    for (;;) {
        const ssize_t n = ::read(file.get(), block.get(), blockSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Could not read", path);
        if (n == 0) break;
        // A read may fill only part of the block, so just n bytes count.
        EVP_DigestUpdate(context.get(), block.get(), size_t(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) fail("Could not hash", path, EIO);
    return hex(digest, length);
}

}  // namespace FileDigest
