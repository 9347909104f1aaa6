/*
 * Covers posting work to the main thread, callbacks tied to an owner's lifetime, and Qt-backed
 * timers. Posted work sits in the event queue until the loop or sendPostedEvents delivers it,
 * which lets a test destroy an owner in between. Tests that depend on another thread or on timers
 * run a TestLoop, which the callback itself ends.
 */
#include "app/runtime/MainThread.h"

#include "QtPrinters.h"
#include "TestLoop.h"
#include "app/runtime/QtTimerSource.h"
#include "app/runtime/WeakCallback.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace quillvoce {
namespace {

TEST(MainThreadTest, WorkPostedFromAWorkerRunsOnTheMainThread) {
    test::TestLoop loop;
    // Starts at the value the test must not end with, so passing shows that the worker really
    // wrote it.
    bool workerSawMainThread = true;
    QThread* ranOn = nullptr;
    bool ranOnMainThread = false;
    std::thread worker([&] {
        workerSawMainThread = MainThread::isCurrent();
        MainThread::post([&] {
            ranOn = QThread::currentThread();
            ranOnMainThread = MainThread::isCurrent();
            loop.quit();
        });
    });
    // Joining before the loop runs makes the worker's write visible here, and the posted work then
    // runs with the worker already gone.
    worker.join();
    ASSERT_TRUE(loop.run());
    EXPECT_FALSE(workerSawMainThread);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(ranOnMainThread);
}

TEST(MainThreadTest, WorkPostedOnTheMainThreadWaitsForTheNextTurn) {
    int runs = 0;
    MainThread::post([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 1);
}

TEST(MainThreadTest, WorkForAnOwnerGoneBeforeItsTurnIsDropped) {
    auto owner = std::make_unique<QObject>();
    int runs = 0;
    MainThread::post(owner.get(), [&] { ++runs; });
    owner.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 0);
}

TEST(WeakCallbackTest, DoesNothingOnceItsOwnerIsGone) {
    auto owner = std::make_unique<QObject>();
    int total = 0;
    auto add = weakCallback(owner.get(), [&](int amount) { total += amount; });
    add(2);
    owner.reset();
    // Were the callback still live, the total would be 42.
    add(40);
    EXPECT_EQ(total, 2);
}

TEST(WeakCallbackTest, AnswersItsFallbackOnceItsOwnerIsGone) {
    auto owner = std::make_unique<QObject>();
    // Both calls pass a matching name, so only the owner's end can turn the answer into the
    // fallback, false.
    auto isReady = weakCallback(
        owner.get(), [](const QString& name) { return name == QStringLiteral("Zoë"); }, false);
    EXPECT_TRUE(isReady(QStringLiteral("Zoë")));
    owner.reset();
    EXPECT_FALSE(isReady(QStringLiteral("Zoë")));
}

TEST(QtTimerSourceTest, RepeatingTimerTicksUntilStopped) {
    QtTimerSource timers;
    test::TestLoop loop;
    int ticks = 0;
    std::unique_ptr<Timer> ticker;
    // The callback uses ticker by reference. It runs from the loop, after this assignment, so the
    // pointer is set by the first tick.
    ticker = timers.repeating([&] {
        if (++ticks == 3) {
            ticker->stop();
            loop.quit();
        }
    });
    ticker->start(0.001);
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(ticker->isActive());
}

TEST(QtTimerSourceTest, SingleShotMayDestroyItselfFromItsCallback) {
    QtTimerSource timers;
    test::TestLoop loop;
    std::unique_ptr<Timer> once;
    once = timers.singleShot([&] {
        // The timer is destroyed while its callback is running, and the next line still uses a
        // capture. The callback must therefore stay alive until it returns.
        once.reset();
        loop.quit();
    });
    once->start(0.0);
    ASSERT_TRUE(loop.run());
    EXPECT_EQ(once, nullptr);
}

} // namespace
} // namespace quillvoce
