#include "app/files/ReadAhead.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quillvoce {

ReadAhead::ReadAhead(int fd, std::size_t chunkSize, std::size_t chunkCount)
    : fd_(fd), stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), chunkSize_(chunkSize),
      lengths_(chunkCount) {
    chunks_.reserve(chunkCount);
    for (std::size_t i = 0; i < chunkCount; ++i) {
        chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunkSize));
    }
    reader_ = std::jthread([this](std::stop_token stop) { read(std::move(stop)); });
}

ReadAhead::~ReadAhead() {
    // Wakes the reader wherever it waits: for a free chunk (the stop request) or for data (the event).
    reader_.request_stop();
    if (stopFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    }
    reader_.join();
    if (stopFd_ >= 0) {
        ::close(stopFd_);
    }
}

bool ReadAhead::readable() const {
    if (stopFd_ < 0) {
        // Without the event a read may block until data comes; a regular file never waits for long.
        return true;
    }
    std::array<pollfd, 2> watched{{{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}}};
    while (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno != EINTR) {
            // The read that follows reports what is wrong.
            return true;
        }
    }
    return watched[1].revents == 0;
}

void ReadAhead::read(std::stop_token stop) {
    for (std::size_t index = 0;; index = (index + 1) % chunks_.size()) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, stop, [this] { return filled_ < chunks_.size(); });
            if (stop.stop_requested()) {
                return;
            }
        }
        if (!readable()) {
            return;
        }
        // The chunk is free: the consumer neither holds nor waits for it, so it is filled unlocked.
        ssize_t count = 0;
        do {
            count = ::read(fd_, chunks_[index].get(), chunkSize_);
        } while (count < 0 && errno == EINTR);
        const int error = errno;

        const std::lock_guard lock(mutex_);
        if (count < 0) {
            readError_ = error;
            ended_ = true;
        } else if (count == 0) {
            ended_ = true;
        } else {
            lengths_[index] = static_cast<std::size_t>(count);
            ++filled_;
        }
        changed_.notify_all();
        if (ended_) {
            return;
        }
    }
}

Result<std::span<const std::byte>> ReadAhead::next() {
    std::unique_lock lock(mutex_);
    if (holding_) {
        holding_ = false;
        --filled_;
        consumerIndex_ = (consumerIndex_ + 1) % chunks_.size();
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return filled_ > 0 || ended_; });
    if (filled_ > 0) {
        holding_ = true;
        return std::span<const std::byte>(chunks_[consumerIndex_].get(), lengths_[consumerIndex_]);
    }
    if (readError_) {
        return Error::fromErrno(*readError_);
    }
    return std::span<const std::byte>();
}

} // namespace quillvoce
