#pragma once

#include "app/runtime/CancellationToken.h"
#include "app/runtime/Result.h"
#include "app/runtime/TimerSource.h"

#include <coroutine>
#include <memory>

namespace quillvoce {

// Awaitable pause of a main-thread coroutine: `co_await Delay(timers, 1.0, token)` resumes after the
// time has passed on the timer source, or at the event loop's next turn after the token is cancelled,
// and answers success or cancelled (cancellation wins when both happened).
class Delay {
  public:
    Delay(TimerSource& timers, double seconds, CancellationToken token);
    // Movable only before it is awaited (the coroutine machinery moves it into place).
    Delay(Delay&&) noexcept = default;
    Delay(const Delay&) = delete;
    Delay& operator=(const Delay&) = delete;
    ~Delay();

    bool await_ready() const noexcept { return token_.isCancelled(); }
    void await_suspend(std::coroutine_handle<> waiter);
    Result<void> await_resume() const;

  private:
    struct Wait;

    TimerSource& timers_;
    double seconds_;
    CancellationToken token_;
    std::shared_ptr<Wait> wait_;
};

} // namespace quillvoce
