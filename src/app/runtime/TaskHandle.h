#pragma once

#include "app/runtime/CancellationSource.h"
#include "app/runtime/ResultTask.h"

#include <QtGlobal>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace quillvoce {

// Owns the one running coroutine of an object (see ResultTask.h). Main thread only.
template <class T> class TaskHandle {
  public:
    TaskHandle() = default;
    // The owner is going away: the work is cancelled and its outcome is never delivered.
    ~TaskHandle() { source_.cancel(); }
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;

    // Cancels the work started before (its onDone still receives its Result), then runs `work(token)`,
    // a callable returning ResultTask<T>. `onDone` receives the Result once the coroutine ends, unless
    // this handle has been destroyed by then.
    template <class Work> void start(Work&& work, std::function<void(Result<T>)> onDone) {
        source_.cancel();
        source_ = CancellationSource();
        const std::uint64_t run = ++state_->runs;
        state_->running = true;
        ResultTask<T> task = std::invoke(std::forward<Work>(work), source_.token());
        task.then(
            [state = std::weak_ptr<State>(state_), run, onDone = std::move(onDone)](Result<T> result) {
                const std::shared_ptr<State> alive = state.lock();
                if (!alive) {
                    return;
                }
                if (alive->runs == run) {
                    alive->running = false;
                }
                onDone(std::move(result));
            },
            [](const std::exception& exception) {
                // Services answer failures as Results; an exception escaping one is a bug to see at once.
                qFatal("Quillvoce: exception escaped from a task: %s", exception.what());
            });
    }

    // Requests cancellation; the coroutine ends soon after with a cancelled Result.
    void cancel() { source_.cancel(); }

    // Whether the last started work has not delivered its Result yet.
    bool isRunning() const { return state_->running; }

  private:
    struct State {
        std::uint64_t runs = 0;
        bool running = false;
    };

    CancellationSource source_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace quillvoce
