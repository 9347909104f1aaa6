#pragma once

#include <limits>

namespace quillvoce {

// Turns the raw transitions of the dictation key, plus every other key or
// modifier seen meanwhile, into clean taps and holds. It keeps no clock:
// the owner passes monotonic timestamps and runs the hold timer itself.
class FnTapDetector {
  public:
    static constexpr double holdDelay = 0.22;

    double maxHoldSeconds = 0.8;
    double debounceSeconds = 0.3;

    // True exactly when this transition is the release completing an accepted tap.
    bool fnChanged(bool down, bool otherModifiersHeld, double at);
    // True when a hold begins now (the key is down, cleanly, and no hold has begun yet).
    bool beginHold();
    void otherInput();
    void reset();

    bool isDown() const { return isDown_; }
    bool holding() const { return holding_; }

  private:
    bool isDown_ = false;
    bool holding_ = false;
    bool dirty_ = false;
    double downAt_ = 0;
    double lastToggleAt_ = -std::numeric_limits<double>::infinity();
};

} // namespace quillvoce
