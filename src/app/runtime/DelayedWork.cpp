/*
 * Holds at most one pending closure and reuses a single one-shot timer for it, so scheduling again
 * replaces the closure and restarts the wait.
 */
#include "app/runtime/DelayedWork.h"

#include <utility>

namespace quillvoce {

DelayedWork::DelayedWork(TimerSource& timers)
    : timer_(timers.singleShot([this] {
          // Taken out first: the work may schedule its successor.
          auto work = std::exchange(work_, nullptr);
          if (work) {
              work();
          }
      })) {}

void DelayedWork::schedule(double seconds, std::function<void()> work) {
    work_ = std::move(work);
    timer_->start(seconds);
}

void DelayedWork::cancel() {
    timer_->stop();
    // Also releases whatever the closure captured.
    work_ = nullptr;
}

bool DelayedWork::isPending() const {
    return timer_->isActive();
}

} // namespace quillvoce
