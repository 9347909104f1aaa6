#pragma once

#include "app/runtime/BlockingCalls.h"

#include <QThreadPool>

namespace quillvoce {

// A thread of its own for blocking calls, so that a program that hangs can delay an answer but never
// freeze the main thread. Destroying it waits for the call under way.
class WorkerThread final : public BlockingCalls {
  public:
    WorkerThread();
    ~WorkerThread() override;

    QCoro::Task<void> run(std::function<void()> work) override;

  private:
    QThreadPool pool_;
};

} // namespace quillvoce
