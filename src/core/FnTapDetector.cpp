/*
 * A press opens a cycle that its release closes in fnChanged; beginHold and otherInput act only in
 * between, and either one stops the release from counting as a tap.
 */
#include "FnTapDetector.h"

namespace quillvoce {

bool FnTapDetector::fnChanged(bool down, bool otherModifiersHeld, double at) {
    if (down) {
        // A repeated press must not restart downAt_ or clear dirty_.
        if (isDown_) {
            return false;
        }
        isDown_ = true;
        holding_ = false;
        dirty_ = otherModifiersHeld;
        downAt_ = at;
        return false;
    }

    if (!isDown_) {
        return false;
    }
    isDown_ = false;
    if (holding_ || dirty_) {
        return false;
    }
    // Written as "not within" so that a NaN duration fails the test.
    if (!(at - downAt_ <= maxHoldSeconds)) {
        return false;
    }
    // Only accepted taps move lastToggleAt_: with the default 0.3, releases at 0, 0.2 and 0.35
    // give true, false, true.
    if (at - lastToggleAt_ < debounceSeconds) {
        return false;
    }
    lastToggleAt_ = at;
    return true;
}

bool FnTapDetector::beginHold() {
    if (!isDown_ || dirty_ || holding_) {
        return false;
    }
    holding_ = true;
    return true;
}

void FnTapDetector::otherInput() {
    if (isDown_) {
        dirty_ = true;
    }
}

void FnTapDetector::reset() {
    isDown_ = false;
    holding_ = false;
    dirty_ = false;
}

} // namespace quillvoce
