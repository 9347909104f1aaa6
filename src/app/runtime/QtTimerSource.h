#pragma once

#include "app/runtime/TimerSource.h"

namespace quillvoce {

// Timers of the Qt event loop.
class QtTimerSource final : public TimerSource {
  public:
    std::unique_ptr<Timer> repeating(std::function<void()> onTick) override;
    std::unique_ptr<Timer> singleShot(std::function<void()> onFire) override;
};

} // namespace quillvoce
