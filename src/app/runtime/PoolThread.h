#pragma once

#include "app/runtime/ThreadHandOver.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <optional>
#include <type_traits>

namespace quillvoce::PoolThread {

// Runs `work` on a thread of `pool` and hands its result back to the awaiting coroutine, which resumes on
// its own thread's event loop. `work` is taken by value: it must own everything it reads.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> run(Work work, QThreadPool* pool = QThreadPool::globalInstance()) {
    using Value = std::invoke_result_t<Work&>;
    // The result travels through a slot of ours rather than the future, so that the hand-over back is
    // one that can be announced.
    struct Slot {
        std::conditional_t<std::is_void_v<Value>, bool, std::optional<Value>> value{};
    };
    // Not const: the pool moves the call before it runs, and a const capture would be copied instead,
    // touching the shared count before the hand-over is announced.
    auto slot = std::make_shared<Slot>();
    ThreadHandOver::release(slot.get());
    QFuture<void> done;
    {
        [[maybe_unused]] const ThreadHandOver::UncheckedScope queueing;
        done = QtConcurrent::run(pool, [slot, work = std::move(work)]() mutable {
            ThreadHandOver::acquire(slot.get());
            if constexpr (std::is_void_v<Value>) {
                work();
                slot->value = true;
            } else {
                slot->value.emplace(work());
            }
            ThreadHandOver::release(slot.get());
        });
    }
    co_await done;
    ThreadHandOver::acquire(slot.get());
    if constexpr (!std::is_void_v<Value>) {
        co_return std::move(*slot->value);
    }
}

} // namespace quillvoce::PoolThread
