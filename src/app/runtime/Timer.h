#pragma once

namespace quillvoce {

// A timer made by a TimerSource, owned by the object it calls back; destroying it stops it, also from
// inside its own callback.
class Timer {
  public:
    virtual ~Timer() = default;
    // (Re)starts the countdown: the callback runs after `seconds`, and for a repeating timer every
    // `seconds` after that.
    virtual void start(double seconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

} // namespace quillvoce
