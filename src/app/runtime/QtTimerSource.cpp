/*
 * Implements the Timer interface on QTimer; the two factory methods differ only in the single-shot
 * flag they pass.
 */
#include "app/runtime/QtTimerSource.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillvoce {

namespace {

class QtTimer final : public Timer {
  public:
    QtTimer(bool singleShot, std::function<void()> callback) {
        timer_.setSingleShot(singleShot);
        // Qt's default coarse timers may fire up to five percent off the interval.
        timer_.setTimerType(Qt::PreciseTimer);
        // Qt keeps the connected functor alive while it runs, so the callback may destroy this timer.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(callback));
    }

    void start(double seconds) override {
        // Rounds to whole milliseconds, so 0.0015 becomes 2 and 0.0004 becomes 0; negative seconds
        // count as 0, which fires as soon as the event loop is free.
        timer_.start(std::chrono::milliseconds(std::llround(std::max(seconds, 0.0) * 1000.0)));
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<Timer> QtTimerSource::repeating(std::function<void()> onTick) {
    return std::make_unique<QtTimer>(false, std::move(onTick));
}

std::unique_ptr<Timer> QtTimerSource::singleShot(std::function<void()> onFire) {
    return std::make_unique<QtTimer>(true, std::move(onFire));
}

} // namespace quillvoce
