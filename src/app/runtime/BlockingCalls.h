#pragma once

#include <QCoroTask>
#include <functional>
#include <optional>
#include <type_traits>

namespace quillvoce {

// Runs calls that may block for a while (requests to other programs, which may hang) away from the main
// thread, one at a time, and resumes the awaiting main-thread coroutine when each has ended. Nothing
// interrupts a call: each must be bounded by its own time-outs.
class BlockingCalls {
  public:
    virtual ~BlockingCalls() = default;

    virtual QCoro::Task<void> run(std::function<void()> work) = 0;

    // The same for a call that answers: `co_await calls.call([&] { return x.read(); })`. The awaiting
    // coroutine must keep what `work` refers to alive until it resumes.
    template <class Work> auto call(Work work) -> QCoro::Task<std::invoke_result_t<Work&>> {
        std::optional<std::invoke_result_t<Work&>> answer;
        const std::function<void()> job = [&answer, &work] { answer.emplace(work()); };
        co_await run(job);
        co_return std::move(*answer);
    }
};

} // namespace quillvoce
