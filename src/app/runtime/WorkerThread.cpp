#include "app/runtime/WorkerThread.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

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
    const QFuture<void> done = QtConcurrent::run(&pool_, std::move(work));
    co_await done;
}

} // namespace quillvoce
