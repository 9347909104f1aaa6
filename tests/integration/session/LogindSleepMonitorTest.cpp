#include "platform/linux/logind/LogindSleepMonitor.h"

#include "LogindStandIn.h"
#include "TestLoop.h"

#include <gtest/gtest.h>
#include <vector>

namespace quillvoce {
namespace {

// logind as python-dbusmock's template plays it, on a bus of the test's own.
class LogindSleepMonitorTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isUp()) << "no private D-Bus daemon";
        ASSERT_TRUE(logind.isUp()) << "python3-dbusmock's logind did not come up";
    }

    int delayLocksOfQuillvoce() { return logind.delayLocksOfQuillvoce(); }
    void emitPrepareForSleep(bool start) { ASSERT_TRUE(logind.prepareForSleep(start)); }

    // Declared before `logind`, which is built on it and must be destroyed first.
    test::PrivateBus bus;
    test::LogindStandIn logind{bus};
};

TEST_F(LogindSleepMonitorTest, HoldsADelayLockOnlyWhileAsked) {
    LogindSleepMonitor monitor(bus.connection());
    EXPECT_EQ(delayLocksOfQuillvoce(), 0);
    monitor.holdSleep();
    monitor.holdSleep(); // one lock, however often asked
    // The lock is granted asynchronously, so wait for it before counting.
    ASSERT_TRUE(test::eventually([&] { return monitor.isHolding(); }));
    EXPECT_EQ(delayLocksOfQuillvoce(), 1);
    monitor.releaseSleep();
    // A single release undoes both holds.
    EXPECT_TRUE(test::eventually([&] { return delayLocksOfQuillvoce() == 0; }));
}

TEST_F(LogindSleepMonitorTest, ReportsTheComingSleepAndTheWake) {
    LogindSleepMonitor monitor(bus.connection());
    std::vector<char> heard;
    monitor.onWillSleep = [&] { heard.push_back('s'); };
    monitor.onDidWake = [&] { heard.push_back('w'); };
    emitPrepareForSleep(true);
    emitPrepareForSleep(false);
    emitPrepareForSleep(true);
    // Signals arrive through the event loop, so wait for all three before comparing their order.
    EXPECT_TRUE(test::eventually([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard, (std::vector<char>{'s', 'w', 's'}));
}

TEST(LogindSleepMonitorWithoutBus, IsSilentlyAbsent) {
    // An unknown connection name gives a disconnected QDBusConnection; holding and releasing must
    // then do nothing.
    LogindSleepMonitor monitor(QDBusConnection(QStringLiteral("no such connection")));
    monitor.holdSleep();
    EXPECT_FALSE(monitor.isHolding());
    monitor.releaseSleep();
}

} // namespace
} // namespace quillvoce
