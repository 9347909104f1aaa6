#pragma once

#include "app/runtime/Clock.h"

namespace quillvoce {

// A clock that does not jump with the wall clock. By default CLOCK_MONOTONIC, which stands still while the
// machine sleeps; with `countsSleep`, CLOCK_BOOTTIME, which goes on, for intervals meant in calendar time
// (such as the 12 hours between update checks).
class SystemClock final : public Clock {
  public:
    explicit SystemClock(bool countsSleep = false) : countsSleep_(countsSleep) {}

    double uptime() const override;

  private:
    bool countsSleep_;
};

} // namespace quillvoce
