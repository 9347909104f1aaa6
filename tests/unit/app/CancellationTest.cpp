/*
 * Checks the contract between a CancellationSource, the tokens it hands out and the callbacks
 * registered on them. A callback runs at most once: on cancel(), or at once if cancellation came
 * first. It stays registered only while the object returned by onCancel() lives, so tests keep
 * that object in a variable. The last test runs registration against cancellation on several
 * threads.
 */
#include "QtPrinters.h"
#include "app/runtime/CancellationSource.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace quillvoce {
namespace {

TEST(CancellationTest, CallbacksRunOnceWhenCancelled) {
    CancellationSource source;
    const CancellationToken token = source.token();
    int runs = 0;
    const auto registration = token.onCancel([&] { ++runs; });
    EXPECT_FALSE(token.isCancelled());
    EXPECT_EQ(runs, 0);
    source.cancel();
    source.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(runs, 1);
}

TEST(CancellationTest, CallbackRegisteredAfterCancellationRunsAtOnce) {
    CancellationSource source;
    source.cancel();
    int runs = 0;
    const auto registration = source.token().onCancel([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(CancellationTest, UnregisteredCallbackNeverRuns) {
    CancellationSource source;
    int runs = 0;
    // The token is a temporary that is gone after this line; the registration alone decides
    // whether the callback stays.
    auto registration = source.token().onCancel([&] { ++runs; });
    registration.reset();
    source.cancel();
    EXPECT_EQ(runs, 0);
}

TEST(CancellationTest, DefaultTokenIsNeverCancelled) {
    // Belongs to no source, yet registering on it is allowed.
    const CancellationToken token;
    int runs = 0;
    const auto registration = token.onCancel([&] { ++runs; });
    EXPECT_FALSE(token.isCancelled());
    EXPECT_EQ(runs, 0);
}

// Threads register callbacks while another thread cancels: each kept registration runs exactly once,
// whether it came before the cancellation or after, and one dropped right away runs at most once.
TEST(CancellationTest, RegistrationsRacingWithCancellationRunExactlyOnce) {
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    CancellationSource source;
    // One counter per callback. They are atomic because a callback may run on its worker or on the
    // cancelling thread.
    std::vector<std::atomic<int>> runs(threads * perThread);
    std::atomic<int> started{0};
    // Kept until after the cancellation, outside the threads.
    std::vector<std::vector<CancellationRegistration>> kept(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ++started;
            for (int i = 0; i < perThread; ++i) {
                const int slot = t * perThread + i;
                auto registration = source.token().onCancel([&runs, slot] { ++runs[slot]; });
                // Even registrations are kept; odd ones are dropped at the end of this pass. Each
                // thread writes only to its own kept[t], so no lock is needed.
                if (i % 2 == 0) {
                    kept[t].push_back(std::move(registration));
                }
            }
        });
    }
    // Waits until every worker runs, so that the cancellation can fall among the registrations and
    // not before them all.
    while (started < threads) {
        std::this_thread::yield();
    }
    source.cancel();
    for (auto& worker : workers) {
        worker.join();
    }
    for (int slot = 0; slot < threads * perThread; ++slot) {
        // perThread is even, so a slot is even exactly when its `i` was: slot 2001 is thread 1
        // with i = 1, a dropped one.
        if (slot % 2 == 0) {
            EXPECT_EQ(runs[slot], 1) << "slot " << slot;
        } else {
            EXPECT_LE(runs[slot], 1) << "slot " << slot;
        }
    }
}

} // namespace
} // namespace quillvoce
