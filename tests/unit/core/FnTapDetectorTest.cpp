/*
 * Drives a detector of key taps through scripted gestures and checks the answer of each step that
 * returns one. A script is a list of steps, each of which play turns into one call on the
 * detector; the times come from the script, so nothing waits on a clock. Two further tests call
 * the detector directly, for the hold state and for a longer tap window.
 */
#include "core/FnTapDetector.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace quillvoce {
namespace {

// One step of a scripted gesture and the answer it must give.
struct Step {
    enum Kind { down, downWithModifier, up, other, hold, reset } kind;
    // Seconds on the script's own clock. Only the down and up steps pass it on; a hold step
    // carries it just to reach the third field.
    double at = 0;
    bool expected = false; // the answer of fnChanged / beginHold
};

struct Script {
    const char* name;
    std::vector<Step> steps;
};

void play(FnTapDetector& d, const Script& script) {
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        const Step& s = script.steps[i];
        bool answer = false;
        switch (s.kind) {
        case Step::down:
            answer = d.fnChanged(true, false, s.at);
            break;
        case Step::downWithModifier:
            answer = d.fnChanged(true, true, s.at);
            break;
        case Step::up:
            answer = d.fnChanged(false, false, s.at);
            break;
        case Step::other:
            d.otherInput();
            // otherInput gives no answer, so the comparison below is skipped.
            continue;
        case Step::hold:
            answer = d.beginHold();
            break;
        case Step::reset:
            d.reset();
            continue;
        }
        EXPECT_EQ(answer, s.expected) << script.name << ", step " << i;
    }
}

TEST(FnTapDetector, RecognisesCleanTapsOnly) {
    using S = Step;
    // In the first script the release at 10.7 comes 0.2 after the tap at 10.5, inside the debounce
    // of 0.3; the one at 11.1 comes 0.6 after it and counts. With the repeated down, timing from
    // 0.7 would give a press of 0.2 and so a tap, but timing from 0 gives 0.9, over the maximum of
    // 0.8. A NaN duration fails every ordered comparison, so it must not pass merely for not being
    // too long.
    const std::vector<Script> scripts{
        {"tap, debounced tap, later tap",
         {{S::down, 10.0},
          {S::up, 10.5, true},
          {S::down, 10.6},
          {S::up, 10.7, false},
          {S::down, 11.0},
          {S::up, 11.1, true}}},
        {"press of exactly the maximum counts", {{S::down, 0}, {S::up, 0.8, true}}},
        {"press longer than the maximum", {{S::down, 0}, {S::up, 0.81, false}}},
        {"modifier held at press", {{S::downWithModifier, 0}, {S::up, 0.1, false}}},
        {"other input during press", {{S::down, 0}, {S::other}, {S::up, 0.1, false}}},
        {"other input while up is forgotten", {{S::other}, {S::down, 0}, {S::up, 0.1, true}}},
        {"release after a hold is no tap", {{S::down, 0}, {S::hold, 0, true}, {S::up, 0.1, false}}},
        // 0.3 - 0 is exactly the debounce (0.4 - 0.1 would be a little more, and pass a "<=" too).
        {"release exactly one debounce after the last tap",
         {{S::down, -0.25}, {S::up, 0, true}, {S::down, 0.1}, {S::up, 0.3, true}}},
        {"release a little less than one debounce after the last tap",
         {{S::down, -0.25}, {S::up, 0, true}, {S::down, 0.1}, {S::up, 0.29, false}}},
        {"a dirty press does not spoil the next clean tap",
         {{S::downWithModifier, 0}, {S::up, 0.1, false}, {S::down, 1}, {S::up, 1.1, true}}},
        {"nor does other input during the press before",
         {{S::down, 0}, {S::other}, {S::up, 0.1, false}, {S::down, 1}, {S::up, 1.1, true}}},
        {"repeated down keeps the first press time",
         {{S::down, 0}, {S::down, 0.7, false}, {S::up, 0.9, false}}},
        {"up while up", {{S::up, 1, false}}},
        {"after reset a release is ignored", {{S::down, 0}, {S::reset}, {S::up, 0.1, false}}},
        {"debounce survives reset",
         {{S::down, 0}, {S::up, 0.1, true}, {S::reset}, {S::down, 0.15}, {S::up, 0.2, false}}},
        {"hold needs a clean press",
         {{S::hold, 0, false}, {S::downWithModifier, 0}, {S::hold, 0, false}, {S::up, 0.1, false}}},
        {"one hold per press", {{S::down, 0}, {S::hold, 0, true}, {S::hold, 0, false}}},
        {"a new press clears the hold",
         {{S::down, 0}, {S::hold, 0, true}, {S::up, 1}, {S::down, 5}, {S::up, 5.1, true}}},
        {"NaN duration is no tap", {{S::down, std::numeric_limits<double>::quiet_NaN()}, {S::up, 1, false}}},
    };
    for (const auto& script : scripts) {
        // Each script needs a new detector, because the time of the last tap outlives reset and
        // could debounce a tap of the next script.
        FnTapDetector d;
        play(d, script);
    }
}

TEST(FnTapDetector, HoldingStaysUntilResetOrNextPress) {
    FnTapDetector d;
    d.fnChanged(true, false, 0);
    ASSERT_TRUE(d.beginHold());
    // The release ends the press but not the hold, so the detector has to keep the two states
    // apart.
    d.fnChanged(false, false, 1);
    EXPECT_FALSE(d.isDown());
    EXPECT_TRUE(d.holding());
    d.reset();
    EXPECT_FALSE(d.holding());
}

TEST(FnTapDetector, ToggleModeWindowAllowsLongerTaps) {
    FnTapDetector d;
    // The release below comes after 9.5 seconds, which the default limit of 0.8 would refuse.
    d.maxHoldSeconds = 10.0;
    d.fnChanged(true, false, 0);
    EXPECT_TRUE(d.fnChanged(false, false, 9.5));
    EXPECT_DOUBLE_EQ(FnTapDetector::holdDelay, 0.22);
}

} // namespace
} // namespace quillvoce
