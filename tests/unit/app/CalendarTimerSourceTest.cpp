#include "app/runtime/CalendarTimerSource.h"

#include "TestLoop.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace quillvoce {
namespace {

// How many timers of this process count on `clockId`, as the kernel lists them in /proc/self/fdinfo.
int timersOnClock(int clockId) {
    int count = 0;
    for (const QString& descriptor : QDir(QStringLiteral("/proc/self/fdinfo")).entryList(QDir::Files)) {
        QFile info(QStringLiteral("/proc/self/fdinfo/") + descriptor);
        if (info.open(QIODevice::ReadOnly) &&
            info.readAll().contains("clockid: " + QByteArray::number(clockId) + "\n")) {
            ++count;
        }
    }
    return count;
}

TEST(CalendarTimerSource, CountsTheTimeTheMachineSleepsAndFiresAsTheLoopsTimersDo) {
    constexpr int bootTime = 7; // CLOCK_BOOTTIME, which goes on while the machine sleeps
    const int before = timersOnClock(bootTime);
    CalendarTimerSource source;
    int ticks = 0;
    const std::unique_ptr<Timer> repeating = source.repeating([&ticks] { ++ticks; });
    EXPECT_EQ(timersOnClock(bootTime), before + 1);

    EXPECT_FALSE(repeating->isActive());
    repeating->start(0.02);
    EXPECT_TRUE(repeating->isActive());
    EXPECT_TRUE(test::eventually([&] { return ticks >= 3; }));
    repeating->stop();
    EXPECT_FALSE(repeating->isActive());
    const int stoppedAt = ticks;
    test::eventually([] { return false; }, 1);
    EXPECT_EQ(ticks, stoppedAt);

    // A single shot fires once, and may end its own timer.
    int fired = 0;
    std::unique_ptr<Timer> once;
    once = source.singleShot([&] {
        ++fired;
        EXPECT_FALSE(once->isActive());
        once.reset();
    });
    once->start(0);
    EXPECT_TRUE(test::eventually([&] { return !once; }));
    test::eventually([] { return false; }, 1);
    EXPECT_EQ(fired, 1);
}

} // namespace
} // namespace quillvoce
