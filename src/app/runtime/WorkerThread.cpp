#include "app/runtime/WorkerThread.h"

#include "app/runtime/PoolThread.h"

namespace quillvoce {

WorkerThread::WorkerThread() {
    pool_.setMaxThreadCount(1);
    // The thread stays for the next call instead of being started anew each time.
    pool_.setExpiryTimeout(-1);
}

WorkerThread::~WorkerThread() {
    pool_.waitForDone();
}

QCoro::Task<void> WorkerThread::run(std::function<void()> work) {
    co_await PoolThread::run(std::move(work), &pool_);
}

} // namespace quillvoce
