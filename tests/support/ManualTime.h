#pragma once

#include "app/runtime/Clock.h"
#include "app/runtime/TimerSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillvoce::test {

// A clock and timer source driven by the test: time stands still until advance() moves it, firing every
// timer that falls due on the way, in order of due time, with uptime() reading each timer's own due time
// while it runs. Time is kept in whole microseconds so that repeated intervals add up exactly.
class ManualTime final : public Clock, public TimerSource {
  public:
    explicit ManualTime(double startUptime = 1000.0) : now_(ticks(startUptime)) {}

    double uptime() const override { return static_cast<double>(now_) / ticksPerSecond; }

    std::unique_ptr<Timer> repeating(std::function<void()> onTick) override {
        return std::make_unique<ManualTimer>(*this, true, std::move(onTick));
    }
    std::unique_ptr<Timer> singleShot(std::function<void()> onFire) override {
        return std::make_unique<ManualTimer>(*this, false, std::move(onFire));
    }

    void advance(double seconds) {
        const std::int64_t target = now_ + ticks(seconds);
        while (ManualTimer* next = nextDue(target)) {
            now_ = std::max(now_, next->due);
            if (next->repeats) {
                next->due += next->interval;
                next->order = ++starts_;
            } else {
                next->active = false;
            }
            // A copy: the callback may destroy its own timer.
            const std::function<void()> callback = next->callback;
            callback();
        }
        now_ = std::max(now_, target);
    }

  private:
    static constexpr double ticksPerSecond = 1e6;
    static std::int64_t ticks(double seconds) { return std::llround(seconds * ticksPerSecond); }

    struct ManualTimer final : Timer {
        ManualTimer(ManualTime& owner, bool repeating, std::function<void()> onFire)
            : time(owner), repeats(repeating), callback(std::move(onFire)) {
            time.timers_.push_back(this);
        }
        ~ManualTimer() override { std::erase(time.timers_, this); }

        void start(double seconds) override {
            interval = std::max<std::int64_t>(ticks(seconds), repeats ? 1 : 0);
            due = time.now_ + interval;
            order = ++time.starts_;
            active = true;
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }

        ManualTime& time;
        bool repeats;
        std::function<void()> callback;
        bool active = false;
        std::int64_t interval = 0;
        std::int64_t due = 0;
        std::uint64_t order = 0;
    };

    ManualTimer* nextDue(std::int64_t target) const {
        ManualTimer* next = nullptr;
        for (ManualTimer* timer : timers_) {
            if (timer->active && timer->due <= target &&
                (next == nullptr || timer->due < next->due ||
                 (timer->due == next->due && timer->order < next->order))) {
                next = timer;
            }
        }
        return next;
    }

    std::int64_t now_;
    std::uint64_t starts_ = 0;
    std::vector<ManualTimer*> timers_;
};

} // namespace quillvoce::test
