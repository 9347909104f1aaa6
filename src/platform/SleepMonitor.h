#pragma once

#include <functional>

namespace quillvoce {

// Tells the dictation that the computer is about to sleep, and lets it hold the sleep back for a
// short, bounded moment while it stops a recording; tells the shortcuts that it woke up again.
class SleepMonitor {
  public:
    virtual ~SleepMonitor() = default;

    // Called on the main thread just before the computer sleeps.
    std::function<void()> onWillSleep;
    // Called on the main thread once the computer has woken up.
    std::function<void()> onDidWake;

    // While held, the computer waits for releaseSleep() (or the system's own short limit) before it sleeps.
    virtual void holdSleep() = 0;
    virtual void releaseSleep() = 0;
};

} // namespace quillvoce
