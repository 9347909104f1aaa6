/*
 * Hashes a growing file on a second thread, which follows the writer through two shared values,
 * the byte count and the completion flag, both guarded by the mutex. The writer raises the count
 * and finally sets the flag; the thread sleeps until either gives it something to do. Every way
 * out of the loop answers the promise exactly once, so a future handed out by `finish` ends even
 * on failure or destruction.
 */
#include "app/models/TrailingDigest.h"

#include "app/models/Digest.h"
#include "app/models/FileDigest.h"
#include "app/models/ModelStoreError.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace quillvoce {

TrailingDigest::TrailingDigest(DigestAlgorithm algorithm, int fd) : fd_(::dup(fd)) {
    promise_.start();
    hasher_ = std::jthread([this, algorithm](std::stop_token stop) { hash(std::move(stop), algorithm); });
}

TrailingDigest::~TrailingDigest() {
    // Wakes the thread even when it waits for bytes; the descriptor may be closed only after the
    // join, because the thread reads from it until then.
    hasher_.request_stop();
    hasher_.join();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TrailingDigest::written(std::int64_t bytes) {
    const std::lock_guard lock(mutex_);
    // A count lower than an earlier one is ignored, so the limit never moves back under the reader
    // here.
    available_ = std::max(available_, bytes);
    changed_.notify_all();
}

QFuture<Result<QString>> TrailingDigest::finish(std::int64_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        available_ = bytes;
        complete_ = true;
        changed_.notify_all();
    }
    return promise_.future();
}

void TrailingDigest::hash(std::stop_token stop, DigestAlgorithm algorithm) {
    const auto answer = [this](Result<QString> result) {
        promise_.addResult(std::move(result));
        promise_.finish();
    };
    if (fd_ < 0) {
        answer(Error::fromErrno(errno));
        return;
    }
    Result<Digest> digest = Digest::start(algorithm);
    if (!digest.hasValue()) {
        answer(digest.failure<QString>());
        return;
    }
    const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(FileDigest::chunkSize);
    std::int64_t hashed = 0;
    for (;;) {
        std::int64_t available = 0;
        bool complete = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, stop, [this, hashed] { return available_ > hashed || complete_; });
            // Checked before the remaining bytes, so a stop abandons the digest even when the file
            // is already complete.
            if (stop.stop_requested()) {
                answer(cancelled);
                return;
            }
            available = available_;
            complete = complete_;
        }
        if (complete && hashed >= available) {
            answer(digest.value().finish());
            return;
        }
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(available - hashed, static_cast<std::int64_t>(FileDigest::chunkSize)));
        // The duplicated descriptor shares its file offset with the writer's, so the position is
        // passed explicitly and the writer's offset stays where it is.
        const ssize_t count = ::pread(fd_, chunk.get(), wanted, hashed);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            answer(Error::fromErrno(errno));
            return;
        }
        if (count == 0) {
            // The file is shorter than its writer said: it was cut behind the writer's back.
            answer(ModelStoreError::invalidDownload);
            return;
        }
        if (const Result<void> added = digest.value().add(chunk.get(), static_cast<std::size_t>(count));
            !added.hasValue()) {
            answer(added.error());
            return;
        }
        // Short reads are fine: with 100 bytes available and 60 read, the next round passes the
        // wait at once and asks for the other 40.
        hashed += count;
    }
}

} // namespace quillvoce
