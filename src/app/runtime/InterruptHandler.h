#pragma once

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <functional>
#include <optional>

namespace quillvoce {

// Turns SIGINT and SIGTERM into a call on the event loop for as long as it lives, so that interrupted work
// can be cancelled and clean up after itself instead of dying with its files and children left behind.
// One at a time; the previous handlers come back when it goes. Main thread only.
class InterruptHandler {
  public:
    explicit InterruptHandler(std::function<void(int signal)> onSignal);
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

  private:
    static void forward(int signal);

    static inline volatile std::sig_atomic_t writeEnd_ = -1;
    std::function<void(int)> onSignal_;
    std::array<int, 2> pipe_{-1, -1};
    std::optional<QSocketNotifier> notifier_;
    std::array<struct sigaction, 2> previous_{};
};

} // namespace quillvoce
