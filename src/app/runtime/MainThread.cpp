#include "app/runtime/MainThread.h"

#include "app/runtime/ThreadHandOver.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>

namespace quillvoce::MainThread {

void post(std::function<void()> work) {
    post(QCoreApplication::instance(), std::move(work));
}

void post(QObject* owner, std::function<void()> work) {
    if (owner == nullptr) {
        return;
    }
    // A queued call on the owner is deleted, not run, when the owner goes first.
    if constexpr (!ThreadHandOver::announced) {
        QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
        return;
    }
    // The queue holds the only reference to the call, so it is freed where it ran.
    auto handed = std::make_shared<std::function<void()>>(std::move(work));
    ThreadHandOver::release(handed.get());
    [[maybe_unused]] const ThreadHandOver::UncheckedScope queueing;
    QMetaObject::invokeMethod(
        owner,
        [handed = std::move(handed)] {
            ThreadHandOver::acquire(handed.get());
            (*handed)();
        },
        Qt::QueuedConnection);
}

bool isCurrent() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

} // namespace quillvoce::MainThread
