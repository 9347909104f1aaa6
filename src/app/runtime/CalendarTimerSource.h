#pragma once

#include "app/runtime/TimerSource.h"

namespace quillvoce {

// Timers for intervals meant in calendar time (six hours between background checks, say): they count
// the time the machine sleeps (CLOCK_BOOTTIME), where the event loop's own timers stand still, and one
// that fell due during sleep fires at the wake. Main thread.
class CalendarTimerSource final : public TimerSource {
  public:
    std::unique_ptr<Timer> repeating(std::function<void()> onTick) override;
    std::unique_ptr<Timer> singleShot(std::function<void()> onFire) override;
};

} // namespace quillvoce
