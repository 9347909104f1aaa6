#pragma once

#include "app/runtime/Timer.h"
#include "app/runtime/TimerSource.h"
#include "app/shortcuts/HotkeyService.h"

#include <memory>

namespace quillvoce {

// Starts the global shortcuts, and where the session does not offer them yet (no display, no readable
// keyboard), tries again every 2 seconds until they start.
class HotkeyStarter {
  public:
    static constexpr double retrySeconds = 2.0;

    HotkeyStarter(HotkeyService& hotkeys, TimerSource& timers) : hotkeys_(hotkeys), timers_(timers) {}

    // A start that succeeds leaves a running retry alone; one that fails replaces it with a fresh one.
    void startHotkeys();

  private:
    HotkeyService& hotkeys_;
    TimerSource& timers_;
    std::unique_ptr<Timer> retry_;
};

} // namespace quillvoce
