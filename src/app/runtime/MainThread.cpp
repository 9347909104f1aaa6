#include "app/runtime/MainThread.h"

#include <QCoreApplication>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#include <memory>

extern "C" {
void __tsan_acquire(void* address);
void __tsan_release(void* address);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

namespace quillvoce::MainThread {

void post(std::function<void()> work) {
    post(QCoreApplication::instance(), std::move(work));
}

void post(QObject* owner, std::function<void()> work) {
    if (owner == nullptr) {
        return;
    }
    // A queued call on the owner is deleted, not run, when the owner goes first.
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer cannot see the lock of Qt's event queue (the system's Qt is built without it), so
    // it would take the posted call for unordered with what its thread did before posting. The hand-over
    // is told to it here, and the queue's own copy of the call left unchecked.
    // The queue holds the only reference, so the call is freed where it ran.
    auto handed = std::make_shared<std::function<void()>>(std::move(work));
    __tsan_release(handed.get());
    __tsan_ignore_thread_begin();
    QMetaObject::invokeMethod(
        owner,
        [handed = std::move(handed)] {
            __tsan_acquire(handed.get());
            (*handed)();
        },
        Qt::QueuedConnection);
    __tsan_ignore_thread_end();
#else
    QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
#endif
}

bool isCurrent() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

} // namespace quillvoce::MainThread
