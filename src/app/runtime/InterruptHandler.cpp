/*
 * Carries signals out of the handler through a pipe: forward writes the signal number as one byte,
 * and the notifier, woken by the event loop, reads it back and calls onSignal_.
 */
#include "app/runtime/InterruptHandler.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillvoce {

namespace {
constexpr std::array<int, 2> handledSignals{SIGINT, SIGTERM};
} // namespace

InterruptHandler::InterruptHandler(std::function<void(int signal)> onSignal)
    : onSignal_(std::move(onSignal)) {
    // Non-blocking at both ends: the read loop below stops once the pipe is empty, and a full pipe
    // cannot stall the signal handler.
    if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    writeEnd_ = pipe_[1];
    notifier_.emplace(pipe_[0], QSocketNotifier::Read);
    QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] {
        unsigned char signal = 0;
        while (::read(pipe_[0], &signal, 1) == 1) {
            onSignal_(signal);
        }
    });
    struct sigaction action {};
    action.sa_handler = &InterruptHandler::forward;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        ::sigaction(handledSignals[i], &action, &previous_[i]);
    }
}

InterruptHandler::~InterruptHandler() {
    if (pipe_[0] < 0) {
        return;
    }
    // The old handlers return before the pipe closes, so that a signal arriving meanwhile is not
    // written to a closed descriptor.
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        ::sigaction(handledSignals[i], &previous_[i], nullptr);
    }
    writeEnd_ = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

// Runs in the signal handler: only async-signal-safe calls.
void InterruptHandler::forward(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd_, &byte, 1);
    errno = savedErrno;
}

} // namespace quillvoce
