/*
 * Runs a body on its own thread and passes it requests as atomic flags plus an eventfd write that
 * ends its poll. The owner sets a flag, then wakes; the thread collects both in takeRequests.
 */
#include "platform/linux/keyboard/ListenerThread.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quillvoce {

ListenerThread::ListenerThread() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ListenerThread::~ListenerThread() {
    stop();
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

void ListenerThread::start(std::function<void()> body) {
    stopWanted_ = false;
    thread_ = std::thread(std::move(body));
}

void ListenerThread::stop() {
    if (thread_.joinable()) {
        stopWanted_ = true;
        wake();
        thread_.join();
    }
}

void ListenerThread::requestRearm() {
    rearmWanted_ = true;
    wake();
}

void ListenerThread::wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

ListenerThread::Requests ListenerThread::takeRequests() {
    std::uint64_t count = 0;
    // Emptied before the flags are read: a request that lands in between makes the descriptor
    // readable again, so none is lost.
    [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
    return {stopWanted_.load(), rearmWanted_.exchange(false)};
}

} // namespace quillvoce
