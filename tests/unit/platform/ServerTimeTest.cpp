#include "platform/linux/x11/ServerTime.h"

#include <gtest/gtest.h>

namespace quillvoce::x11 {
namespace {

TEST(ServerTimeTest, EventsKeepTheirSpacingWhateverDelayedTheirReading) {
    ServerTime time;
    // An event read at once teaches the distance between the clocks (195 s).
    EXPECT_NEAR(time.toLocal(4000, 199.0), 199.0, 1e-9);
    // Pressed at server time 5000 ms, released 100 ms later; the press is read 40 ms late, the release
    // 5 ms late.
    const double press = time.toLocal(5000, 200.040);
    const double release = time.toLocal(5100, 200.105);
    EXPECT_NEAR(press, 200.0, 1e-9);
    EXPECT_NEAR(release - press, 0.100, 1e-9);
    // A less delayed event than any before corrects the distance.
    EXPECT_NEAR(time.toLocal(5200, 200.1999), 200.1999, 1e-9);
}

TEST(ServerTimeTest, FollowsTheServerClockAcrossItsWrapAndAfterAJump) {
    ServerTime time;
    const double before = time.toLocal(0xFFFF'FF00u, 1000.0);
    const double after = time.toLocal(0x0000'0100u, 1000.512);
    EXPECT_NEAR(after - before, 0.512, 1e-9) << "0x100 + 0x100 ms across the wrap";

    // A server clock that jumped back makes events look old: the distance is learnt afresh.
    EXPECT_NEAR(time.toLocal(10, 2000.0), 2000.0, 1e-9);
    EXPECT_NEAR(time.toLocal(60, 2000.05), 2000.05, 1e-9);
}

} // namespace
} // namespace quillvoce::x11
