#include "app/models/FileDigest.h"

#include "app/files/ReadAhead.h"
#include "app/models/Digest.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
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
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

Result<QString> compute(DigestAlgorithm algorithm, const QString& path, const CancellationToken& token,
                        std::size_t chunkBytes) {
    const ReadOnlyFile file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return Error::fromErrno(errno);
    }
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    Result<Digest> digest = Digest::start(algorithm);
    if (!digest.hasValue()) {
        return digest.failure<QString>();
    }
    if (token.isCancelled()) {
        return cancelled;
    }

    // The next chunks are read while this one is hashed.
    ReadAhead chunks(file.fd, chunkBytes, chunksInMemory);
    for (;;) {
        const Result<std::span<const std::byte>> chunk = chunks.next();
        if (!chunk.hasValue()) {
            return chunk.failure<QString>();
        }
        if (chunk.value().empty()) {
            break;
        }
        if (const Result<void> added = digest.value().add(chunk.value().data(), chunk.value().size());
            !added.hasValue()) {
            return added.error();
        }
        if (token.isCancelled()) {
            return cancelled;
        }
    }
    return digest.value().finish();
}

} // namespace quillvoce::FileDigest
