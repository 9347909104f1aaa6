/*
 * Checks the overlay's text for elapsed time and the rule by which its level bars light up, from
 * plain values and without a window.
 */
#include "ui/OverlayFormat.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// Fractions are cut off, not rounded: 59.99 stays at 00:59.
TEST(OverlayFormat, TimeStringShowsWholeMinutesAndSeconds) {
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"}, {7.9, "00:07"}, {59.99, "00:59"}, {60, "01:00"}, {67, "01:07"}, {300, "05:00"},
    };
    for (const auto& [seconds, expected] : cases) {
        EXPECT_EQ(OverlayFormat::timeString(seconds), QString::fromLatin1(expected)) << seconds;
    }
}

TEST(OverlayFormat, RecordingTimeShowsTheFiveMinuteLimit) {
    EXPECT_EQ(OverlayFormat::recordingTime(67.4), QStringLiteral("01:07 / 05:00"));
    EXPECT_EQ(OverlayFormat::recordingTime(0), QStringLiteral("00:00 / 05:00"));
}

// Counts the lit bars of twelve, whichever they are; their position is checked separately.
int litBars(float level) {
    int lit = 0;
    for (int index = 0; index < 12; ++index) {
        lit += OverlayFormat::isBarLit(level, index, 12) ? 1 : 0;
    }
    return lit;
}

TEST(OverlayFormat, BarsLightFromTheLeftOnceTheLevelExceedsTheirShare) {
    // A bar lights when the level exceeds its index divided by 12. The second bar's share is
    // 0.08333, so 0.0833 lights one and 0.0834 two; 0.5 equals the seventh's share and lights six.
    const std::pair<float, int> cases[] = {
        {0.0f, 0}, {0.0001f, 1}, {0.0833f, 1}, {0.0834f, 2}, {0.5f, 6}, {0.51f, 7}, {1.0f, 12},
    };
    for (const auto& [level, lit] : cases) {
        EXPECT_EQ(litBars(level), lit) << level;
    }
    // Lit bars are always the leftmost ones.
    EXPECT_TRUE(OverlayFormat::isBarLit(0.3f, 0, 12));
    EXPECT_FALSE(OverlayFormat::isBarLit(0.3f, 11, 12));
}

} // namespace
} // namespace quillvoce
