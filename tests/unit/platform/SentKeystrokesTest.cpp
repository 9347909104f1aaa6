/*
 * Checks which key events SentKeystrokes takes for the program's own, with the times passed in by
 * hand so that nothing waits on a real clock.
 */
#include "platform/linux/x11/SentKeystrokes.h"

#include <gtest/gtest.h>

namespace quillvoce::x11 {
namespace {

using namespace std::chrono_literals;
const SentKeystrokes::Clock::time_point start{};

TEST(SentKeystrokes, EachAnnouncementCoversOnePressAndOneReleaseOfItsKey) {
    SentKeystrokes sent;
    sent.announce(55, start);
    EXPECT_FALSE(sent.isOwn(37, true, start)) << "another key is the user's";
    EXPECT_TRUE(sent.isOwn(55, true, start + 5ms));
    EXPECT_FALSE(sent.isOwn(55, true, start + 6ms)) << "a second press is the user's";
    EXPECT_TRUE(sent.isOwn(55, false, start + 7ms));
    EXPECT_FALSE(sent.isOwn(55, false, start + 8ms));

    // Two announcements of one key add up: two presses are covered and the third is not.
    sent.announce(55, start);
    sent.announce(55, start);
    EXPECT_TRUE(sent.isOwn(55, true, start));
    EXPECT_TRUE(sent.isOwn(55, true, start));
    EXPECT_FALSE(sent.isOwn(55, true, start));
}

TEST(SentKeystrokes, AnAnnouncementLapsesAfterItsWindow) {
    SentKeystrokes sent;
    sent.announce(55, start);
    // The window includes its last instant; one millisecond later the release, still unused, no
    // longer counts.
    EXPECT_TRUE(sent.isOwn(55, true, start + SentKeystrokes::window));
    EXPECT_FALSE(sent.isOwn(55, false, start + SentKeystrokes::window + 1ms));
}

} // namespace
} // namespace quillvoce::x11
