/*
 * Makes timers out of kernel timer descriptors watched by the Qt event loop. Starting one arms its
 * descriptor; on expiry the notifier signals, the count is read, and the callback is posted to the
 * loop. The loop must therefore be running for a callback to arrive.
 */
#include "app/runtime/CalendarTimerSource.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace quillvoce {

namespace {

timespec toTimespec(double seconds) {
    const double whole = std::floor(seconds);
    // Splits seconds into whole seconds and nanoseconds: 1.25 becomes 1 and 250000000.
    return {static_cast<time_t>(whole), static_cast<long>(std::llround((seconds - whole) * 1e9))};
}

class CalendarTimer final : public Timer {
  public:
    CalendarTimer(bool singleShot, std::function<void()> callback)
        : singleShot_(singleShot), callback_(std::move(callback)),
          fd_(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)),
          notifier_(fd_, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &context_, [this] { fired(); });
    }
    ~CalendarTimer() override {
        notifier_.setEnabled(false);
        ::close(fd_);
    }

    void start(double seconds) override {
        // A zero expiry would disarm the timer: the shortest wait instead.
        const timespec interval = toTimespec(std::max(seconds, 1e-9));
        // Period first, then first expiry: a zero period makes the timer expire once.
        const itimerspec spec{singleShot_ ? timespec{} : interval, interval};
        active_ = ::timerfd_settime(fd_, 0, &spec, nullptr) == 0;
    }
    void stop() override {
        const itimerspec disarmed{};
        ::timerfd_settime(fd_, 0, &disarmed, nullptr);
        active_ = false;
    }
    bool isActive() const override { return active_; }

  private:
    void fired() {
        std::uint64_t expirations = 0;
        // Reading resets the count; otherwise the descriptor would stay readable and the notifier
        // keep firing. The read fails when the timer was stopped or restarted meanwhile, and that
        // expiry is dropped.
        if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) {
            return;
        }
        if (singleShot_) {
            active_ = false;
        }
        // Called from the event loop rather than from inside the notifier's signal, so that the callback
        // may destroy this timer; once per wake-up however many periods passed in sleep.
        QTimer::singleShot(0, &context_, callback_);
    }

    bool singleShot_;
    std::function<void()> callback_;
    int fd_;
    bool active_ = false;
    // Destroying it discards a posted callback that has not run yet.
    QObject context_;
    QSocketNotifier notifier_;
};

} // namespace

std::unique_ptr<Timer> CalendarTimerSource::repeating(std::function<void()> onTick) {
    return std::make_unique<CalendarTimer>(false, std::move(onTick));
}

std::unique_ptr<Timer> CalendarTimerSource::singleShot(std::function<void()> onFire) {
    return std::make_unique<CalendarTimer>(true, std::move(onFire));
}

} // namespace quillvoce
