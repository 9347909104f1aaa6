/*
 * Reads a file from start to end in chunks and feeds each one to an OpenSSL digest, then returns
 * the result as hexadecimal text. One buffer is reused for the whole file, and the descriptor and
 * the context are released by their owners on each return. Failures of the platform, failures of
 * the hashing library and cancellation leave compute() at the point where they are noticed, so no
 * partial digest is returned.
 */
#include "app/models/FileDigest.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace quillvoce::FileDigest {

namespace {

// Closes the file on every way out; an error while closing a file that was only read changes nothing.
struct ReadOnlyFile {
    int fd;
    explicit ReadOnlyFile(int descriptor) : fd(descriptor) {}
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() {
        // A failed open leaves -1 here, which is not a descriptor to close.
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;

const EVP_MD* messageDigest(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::sha1 ? EVP_sha1() : EVP_sha256();
}

// A failure inside the hashing library, which a policy such as FIPS mode can cause for SHA-1.
Error libraryError() {
    char text[256] = "the hashing library failed";
    if (const unsigned long code = ERR_get_error(); code != 0) {
        ERR_error_string_n(code, text, sizeof text);
    }
    // The error queue belongs to the thread, and a worker thread may serve other work next;
    // entries left behind would be mistaken for that work's errors.
    ERR_clear_error();
    return Error(ErrorDomain::system, 0, QString::fromUtf8(text));
}

QString lowercaseHex(const unsigned char* bytes, unsigned int length) {
    static constexpr char digits[] = "0123456789abcdef";
    // The text starts uninitialised, so the loop has to fill both characters of each byte: 32
    // bytes of SHA-256 give 64 characters.
    QString text(static_cast<qsizetype>(length) * 2, Qt::Uninitialized);
    for (unsigned int i = 0; i < length; ++i) {
        text[2 * i] = QLatin1Char(digits[bytes[i] >> 4]);
        text[2 * i + 1] = QLatin1Char(digits[bytes[i] & 0x0f]);
    }
    return text;
}

} // namespace

Result<QString> compute(DigestAlgorithm algorithm, const QString& path, const CancellationToken& token,
                        std::size_t chunkBytes) {
    const ReadOnlyFile file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return Error::fromErrno(errno);
    }
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    const DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), messageDigest(algorithm), nullptr) != 1) {
        return libraryError();
    }
    if (token.isCancelled()) {
        return cancelled;
    }

    // The buffer is not zeroed first, since only the `count` bytes that read() has just filled are
    // hashed.
    const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(chunkBytes);
    for (;;) {
        const ssize_t count = ::read(file.fd, chunk.get(), chunkBytes);
        if (count < 0) {
            // A signal interrupted the read before any byte arrived, so the file position has not
            // moved and the same read can be repeated.
            if (errno == EINTR) {
                continue;
            }
            return Error::fromErrno(errno);
        }
        // Zero means the end of the file. A short read does not: a file of 2,500,000 bytes may
        // come as 1,048,576, 1,048,576 and 402,848 bytes, and only the next read, of 0, ends the
        // loop. An empty file ends it at once and gets the digest of no bytes.
        if (count == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), chunk.get(), static_cast<std::size_t>(count)) != 1) {
            return libraryError();
        }
        if (token.isCancelled()) {
            return cancelled;
        }
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return libraryError();
    }
    return lowercaseHex(digest, length);
}

} // namespace quillvoce::FileDigest
