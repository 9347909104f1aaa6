#pragma once

#include "app/models/DigestAlgorithm.h"
#include "app/runtime/Result.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quillvoce {

// The digest of a file that is being written, taken on a thread of its own while the writing goes on: the
// writer says how many bytes the file holds so far, and this thread reads them back from the file (from
// the system's cache, where they were just written) and hashes them, trailing the writer. So the digest
// of exactly the file's bytes is ready moments after the last byte, the writer's thread never hashes,
// and nothing piles up in memory however fast the bytes come. Destroying it stops the thread.
class TrailingDigest {
  public:
    // `fd` is the file being written, open for reading; it is duplicated here, the caller keeps its own.
    TrailingDigest(DigestAlgorithm algorithm, int fd);
    TrailingDigest(const TrailingDigest&) = delete;
    TrailingDigest& operator=(const TrailingDigest&) = delete;
    ~TrailingDigest();

    // The file now holds `bytes` bytes from its start, handed to the system (not in a buffer of the writer).
    void written(std::int64_t bytes);

    // The file is complete with `bytes` bytes: the digest of them as lowercase hexadecimal text, once they
    // are hashed. Errors: a read error with the platform's message, or the hashing library's. Once only.
    QFuture<Result<QString>> finish(std::int64_t bytes);

  private:
    void hash(std::stop_token stop, DigestAlgorithm algorithm);

    const int fd_;
    QPromise<Result<QString>> promise_;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::int64_t available_ = 0;
    bool complete_ = false;

    // Last, so that it starts when everything above is ready, and is stopped and joined first.
    std::jthread hasher_;
};

} // namespace quillvoce
