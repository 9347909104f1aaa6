#pragma once

#include "app/runtime/Timer.h"

#include <functional>
#include <memory>

namespace quillvoce {

// Makes the timers of the services, so that tests can drive time by hand. Timers run on the thread
// that made them (the main thread).
class TimerSource {
  public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<Timer> repeating(std::function<void()> onTick) = 0;
    virtual std::unique_ptr<Timer> singleShot(std::function<void()> onFire) = 0;
};

} // namespace quillvoce
