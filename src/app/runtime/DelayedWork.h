#pragma once

#include "app/runtime/TimerSource.h"

#include <functional>
#include <memory>

namespace quillvoce {

// One piece of cancellable work to run later, owned by the object it belongs to (the overlay's hide,
// the hotkey's hold task): scheduling replaces whatever was pending, and destroying it cancels it.
class DelayedWork {
  public:
    explicit DelayedWork(TimerSource& timers);

    void schedule(double seconds, std::function<void()> work);
    void cancel();
    bool isPending() const;

  private:
    std::function<void()> work_;
    std::unique_ptr<Timer> timer_;
};

} // namespace quillvoce
