#pragma once

#include "app/runtime/Result.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace quillvoce {

// Reads a file from where its descriptor stands to its end on a thread of its own, a few chunks ahead of
// the one consumer, so that reading and whatever the consumer does with the bytes overlap instead of
// taking turns. At most `chunkCount` chunks are in memory. Destroying it stops the reading thread, also
// one that waits for a pipe's writer.
class ReadAhead {
  public:
    // `fd` stays the caller's and must stay open while this object exists. Reading starts at once.
    ReadAhead(int fd, std::size_t chunkSize, std::size_t chunkCount);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();

    // The next bytes of the file, valid until the next call; empty at the end of the file. Blocks until
    // they have been read. A read error is the platform's, unchanged, after the bytes read before it.
    Result<std::span<const std::byte>> next();

  private:
    void read(std::stop_token stop);
    // Waits until `fd_` can be read without blocking; false when the reader is to stop instead.
    bool readable() const;

    const int fd_;
    // Readable once the reader is to stop.
    const int stopFd_;
    const std::size_t chunkSize_;
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::vector<std::size_t> lengths_;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    // Chunks read and not yet given back by the consumer, the one it holds included.
    std::size_t filled_ = 0;
    bool holding_ = false;
    bool ended_ = false;
    std::optional<int> readError_;
    std::size_t consumerIndex_ = 0;

    // Last, so that it starts when everything above is ready, and is stopped and joined first.
    std::jthread reader_;
};

} // namespace quillvoce
