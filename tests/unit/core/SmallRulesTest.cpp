/*
 * Pins two small rules: which texts name a side of the overlay, and when the clipboard may be
 * restored.
 */
#include "core/ClipboardPolicy.h"
#include "core/OverlaySide.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

TEST(OverlaySide, RawValuesAreExactAndLabelled) {
    EXPECT_EQ(fromRawValue<OverlaySide>("right"), OverlaySide::right);
    EXPECT_EQ(fromRawValue<OverlaySide>("left"), OverlaySide::left);
    // Near misses must fail, which shows that parsing neither trims nor ignores case.
    for (const char* foreign : {"", "Left", "RIGHT", "left ", "centre"}) {
        EXPECT_EQ(fromRawValue<OverlaySide>(foreign), std::nullopt) << foreign;
    }
    const auto cases = allCases<OverlaySide>();
    // Stops the test here on a wrong size, since the next lines index the result.
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0], OverlaySide::left);
    EXPECT_EQ(cases[1], OverlaySide::right);
    EXPECT_EQ(rawValue(OverlaySide::left), "left");
    EXPECT_EQ(label(OverlaySide::left), "Left");
    EXPECT_EQ(label(OverlaySide::right), "Right");
}

// The two numbers must be equal; a difference in either direction, or a false flag, refuses the
// restore.
TEST(ClipboardPolicy, RestoresOnlyAnUntouchedCompleteSnapshot) {
    EXPECT_TRUE(ClipboardPolicy::shouldRestore(5, 5, true));
    EXPECT_FALSE(ClipboardPolicy::shouldRestore(5, 6, true));
    EXPECT_FALSE(ClipboardPolicy::shouldRestore(6, 5, true));
    EXPECT_FALSE(ClipboardPolicy::shouldRestore(5, 5, false));
}

} // namespace
} // namespace quillvoce
