#pragma once

#include "app/runtime/Clock.h"

namespace quillvoce {

// CLOCK_MONOTONIC: it does not jump with the wall clock and stands still while the machine sleeps.
class SystemClock final : public Clock {
  public:
    double uptime() const override;
};

} // namespace quillvoce
