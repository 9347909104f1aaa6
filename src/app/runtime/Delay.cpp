#include "app/runtime/Delay.h"

#include "app/runtime/MainThread.h"

namespace quillvoce {

struct Delay::Wait {
    std::coroutine_handle<> waiter;
    std::unique_ptr<Timer> timer;
    CancellationRegistration registration;
    bool resumed = false;

    void resume() {
        if (resumed) {
            return;
        }
        resumed = true;
        timer->stop();
        waiter.resume();
    }
};

Delay::Delay(TimerSource& timers, double seconds, CancellationToken token)
    : timers_(timers), seconds_(seconds), token_(std::move(token)) {}

Delay::~Delay() = default;

void Delay::await_suspend(std::coroutine_handle<> waiter) {
    wait_ = std::make_shared<Wait>();
    wait_->waiter = waiter;
    // Both paths hold the wait weakly and keep it alive while resuming, since the resumed coroutine
    // destroys this Delay.
    const std::weak_ptr<Wait> weak = wait_;
    auto resume = [weak] {
        if (const std::shared_ptr<Wait> wait = weak.lock()) {
            wait->resume();
        }
    };
    wait_->timer = timers_.singleShot(resume);
    wait_->timer->start(seconds_);
    // Cancellation may come from any thread and inside the canceller's call: resume on the main thread,
    // later.
    wait_->registration = token_.onCancel([resume] { MainThread::post(resume); });
}

Result<void> Delay::await_resume() const {
    if (token_.isCancelled()) {
        return cancelled;
    }
    return {};
}

} // namespace quillvoce
