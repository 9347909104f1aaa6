#pragma once

#include "app/runtime/BlockingCalls.h"

namespace quillvoce::test {

// Runs each blocking call at once on the calling thread, so that a service's steps follow each other
// without an event loop and only its timers make it wait.
class InlineCalls final : public BlockingCalls {
  public:
    int calls = 0;

    QCoro::Task<void> run(std::function<void()> work) override {
        ++calls;
        work();
        co_return;
    }
};

} // namespace quillvoce::test
