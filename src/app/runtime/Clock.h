#pragma once

namespace quillvoce {

// Seconds of system uptime on a monotonic clock: the time base of gestures, timers and statistics.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double uptime() const = 0;
};

} // namespace quillvoce
