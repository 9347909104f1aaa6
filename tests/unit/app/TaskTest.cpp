/*
 * Tests how a task handle starts, cancels, replaces and delivers coroutine work, first against a
 * hand-driven clock and then against real child processes. The fixture's start() runs a delayed
 * coroutine on the manual clock and collects what the handle delivers, so a test moves time or
 * flushes posted events and then looks at the outcomes. A separate counter shows whether a
 * coroutine reached its end even when nothing was delivered. The process tests need a running
 * event loop instead, which their completion callback quits.
 */
#include "ManualTime.h"
#include "QtPrinters.h"
#include "TestLoop.h"
#include "app/runtime/Delay.h"
#include "app/runtime/TaskHandle.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace quillvoce {
namespace {

using test::ManualTime;

// A service-style coroutine: waits, then answers; `ends` counts how often it got to its end.
ResultTask<int> answerAfter(TimerSource& timers, double seconds, CancellationToken token, int& ends) {
    const Result<void> waited = co_await Delay(timers, seconds, token);
    // Counted before the branch, so a cancelled wait adds one just as a completed wait does.
    ++ends;
    if (waited.isCancelled()) {
        co_return cancelled;
    }
    co_return 42;
}

// The pattern for a child process: cancellation kills it, and the waiter sees cancelled, not a failure.
ResultTask<int> runProcess(QString program, QStringList arguments, CancellationToken token) {
    QProcess process;
    process.start(program, arguments);
    // The callback refers to the local process, so this is declared after it and is destroyed
    // before it.
    const auto stop = token.onCancel([&process] { process.kill(); });
    // -1 turns the timeout off: the wait lasts until the child exits or is killed.
    co_await qCoro(process).waitForFinished(-1);
    // Must come before the exit status check: a killed child does not report NormalExit, so
    // cancellation would otherwise come out as a system error.
    if (token.isCancelled()) {
        co_return cancelled;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        co_return Error(ErrorDomain::system, 0, process.errorString());
    }
    // A non-zero exit code is still a value, not an error; only an abnormal exit becomes one.
    co_return process.exitCode();
}

class TaskHandleTest : public testing::Test {
  protected:
    void start(TaskHandle<int>& handle, double seconds) {
        handle.start([&](CancellationToken token) { return answerAfter(time, seconds, token, ends); },
                     [this](Result<int> result) { outcomes.push_back(std::move(result)); });
    }

    // The coroutine holds references to time and ends, so they live in the fixture and outlast the
    // handles local to each test body.
    ManualTime time;
    int ends = 0;
    std::vector<Result<int>> outcomes;
};

TEST_F(TaskHandleTest, DeliversTheAnswerWhenTheWaitIsOver) {
    TaskHandle<int> handle;
    start(handle, 2.0);
    EXPECT_TRUE(handle.isRunning());
    time.advance(1.9);
    EXPECT_TRUE(outcomes.empty());
    time.advance(0.1);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].hasValue());
    EXPECT_EQ(outcomes[0].value(), 42);
    EXPECT_FALSE(handle.isRunning());
}

TEST_F(TaskHandleTest, CancelledTaskAnswersCancelledOnTheNextTurnAndOnlyOnce) {
    TaskHandle<int> handle;
    start(handle, 2.0);
    time.advance(1.0);
    handle.cancel();
    EXPECT_TRUE(outcomes.empty()) << "the outcome never arrives inside cancel()";
    // Cancellation is delivered through a posted event, so without this flush outcomes would still
    // be empty.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].isCancelled());
    EXPECT_FALSE(handle.isRunning());
    // Takes the clock to 6.0, well past the original 2.0 deadline, to show that the abandoned
    // timer brings no second outcome.
    time.advance(5.0);
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(ends, 1);
}

TEST_F(TaskHandleTest, DestroyedHandleEndsItsWorkWithoutDelivering) {
    auto handle = std::make_unique<TaskHandle<int>>();
    start(*handle, 2.0);
    handle.reset();
    QCoreApplication::sendPostedEvents();
    time.advance(5.0);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(ends, 1) << "the coroutine still ran to its end";
}

TEST_F(TaskHandleTest, StartingAgainCancelsThePreviousWork) {
    TaskHandle<int> handle;
    start(handle, 2.0);
    start(handle, 2.0);
    // The clock has not moved, so the one outcome here can only come from the first, replaced
    // work.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].isCancelled());
    EXPECT_TRUE(handle.isRunning()) << "the second work is still waiting";
    time.advance(2.0);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].value(), 42);
    EXPECT_FALSE(handle.isRunning());
}

TEST_F(TaskHandleTest, WaitWithAnAlreadyCancelledTokenEndsAtOnce) {
    CancellationSource source;
    source.cancel();
    ResultTask<int> task = answerAfter(time, 2.0, source.token(), ends);
    // Neither the clock nor the event queue has been touched, so the coroutine ran to its end
    // inside the call.
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(ends, 1);
}

TEST(ProcessTaskTest, CancellingKillsTheChildAndAnswersCancelled) {
    TaskHandle<int> handle;
    test::TestLoop loop;
    std::optional<Result<int>> outcome;
    handle.start(
        [](CancellationToken token) {
            return runProcess(QStringLiteral("sleep"), {QStringLiteral("600")}, std::move(token));
        },
        [&](Result<int> result) {
            outcome = std::move(result);
            loop.quit();
        });
    // Cancelled before the loop runs; the child would otherwise sleep for 600 seconds.
    handle.cancel();
    ASSERT_TRUE(loop.run()) << "the child was not killed";
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->isCancelled());
}

TEST(ProcessTaskTest, FinishedChildAnswersItsExitCode) {
    TaskHandle<int> handle;
    test::TestLoop loop;
    std::optional<Result<int>> outcome;
    handle.start(
        [](CancellationToken token) {
            return runProcess(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")},
                              std::move(token));
        },
        [&](Result<int> result) {
            outcome = std::move(result);
            loop.quit();
        });
    ASSERT_TRUE(loop.run());
    ASSERT_TRUE(outcome.has_value() && outcome->hasValue());
    EXPECT_EQ(outcome->value(), 3);
}

} // namespace
} // namespace quillvoce
