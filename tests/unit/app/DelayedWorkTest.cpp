/*
 * Checks work that runs once after a delay, and the hand-driven clock used for testing it. No test
 * waits in real time: the clock starts at an uptime of 1000 seconds and runs due callbacks inside
 * advance, so a test schedules, advances and then looks at what ran.
 */
#include "app/runtime/DelayedWork.h"

#include "ManualTime.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <vector>

namespace quillvoce {
namespace {

using test::ManualTime;

TEST(DelayedWorkTest, RunsOnceWhenItsTimeHasCome) {
    ManualTime time;
    DelayedWork work(time);
    int runs = 0;
    work.schedule(3.0, [&] { ++runs; });
    time.advance(2.999);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(work.isPending());
    time.advance(0.001);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(work.isPending());
    time.advance(10.0);
    EXPECT_EQ(runs, 1);
}

TEST(DelayedWorkTest, SchedulingReplacesThePendingWork) {
    ManualTime time;
    DelayedWork work(time);
    std::vector<char> ran;
    work.schedule(1.0, [&] { ran.push_back('a'); });
    time.advance(0.5);
    // Scheduled at 0.5, this is due at 1.5. The clock then stops at 1.1, past the first work's
    // time, and at 1.5.
    work.schedule(1.0, [&] { ran.push_back('b'); });
    time.advance(0.6);
    EXPECT_TRUE(ran.empty()) << "the first work was replaced and the second counts from its own scheduling";
    time.advance(0.4);
    EXPECT_EQ(ran, std::vector<char>{'b'});
}

TEST(DelayedWorkTest, CancelledOrDestroyedWorkNeverRuns) {
    ManualTime time;
    int runs = 0;
    DelayedWork cancelledWork(time);
    cancelledWork.schedule(1.0, [&] { ++runs; });
    cancelledWork.cancel();
    EXPECT_FALSE(cancelledWork.isPending());
    {
        // Leaving this scope destroys the work while it is pending, which has to cancel it.
        DelayedWork ownedByAGoneObject(time);
        ownedByAGoneObject.schedule(1.0, [&] { ++runs; });
    }
    time.advance(5.0);
    EXPECT_EQ(runs, 0);
}

TEST(DelayedWorkTest, WorkMayScheduleItsSuccessor) {
    ManualTime time;
    DelayedWork work(time);
    std::vector<double> ranAt;
    // A named std::function lets the step pass itself on. It is captured by reference, so it has
    // to live until the last run.
    std::function<void()> step = [&] {
        ranAt.push_back(time.uptime());
        if (ranAt.size() < 3) {
            work.schedule(2.0, step);
        }
    };
    work.schedule(2.0, step);
    // One long advance runs the whole chain, because each step schedules the next from its own due
    // time and not from the end of the advance.
    time.advance(10.0);
    EXPECT_EQ(ranAt, (std::vector<double>{1002.0, 1004.0, 1006.0}));
}

TEST(ManualTimeTest, FiresDueTimersInOrderEachAtItsOwnTime) {
    ManualTime time;
    std::vector<std::pair<char, double>> fired;
    auto ticker = time.repeating([&] { fired.emplace_back('r', time.uptime()); });
    auto once = time.singleShot([&] { fired.emplace_back('s', time.uptime()); });
    ticker->start(0.1);
    once->start(0.25);
    time.advance(0.35);
    const std::vector<std::pair<char, double>> expected{
        {'r', 1000.1}, {'r', 1000.2}, {'s', 1000.25}, {'r', 1000.3}};
    ASSERT_EQ(fired.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fired[i].first, expected[i].first) << i;
        // Adding 0.1 repeatedly leaves rounding errors, so the times are compared with a
        // tolerance.
        EXPECT_DOUBLE_EQ(fired[i].second, expected[i].second) << i;
    }
    EXPECT_DOUBLE_EQ(time.uptime(), 1000.35);
}

TEST(ManualTimeTest, TimerMayDestroyItselfFromItsCallback) {
    ManualTime time;
    std::unique_ptr<Timer> timer;
    int runs = 0;
    timer = time.repeating([&] {
        ++runs;
        // Destroys the timer while its callback is running, so the clock must not touch it
        // afterwards.
        timer.reset();
    });
    timer->start(1.0);
    time.advance(5.0);
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace quillvoce
