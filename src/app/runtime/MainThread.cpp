#include "app/runtime/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace quillvoce::MainThread {

void post(std::function<void()> work) {
    post(QCoreApplication::instance(), std::move(work));
}

void post(QObject* owner, std::function<void()> work) {
    if (owner != nullptr) {
        // A queued call on the owner is deleted, not run, when the owner goes first.
        QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
    }
}

bool isCurrent() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

} // namespace quillvoce::MainThread
