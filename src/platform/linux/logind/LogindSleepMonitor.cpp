/*
 * Holds a logind sleep inhibitor while asked and passes sleep signals on to the onWillSleep and
 * onDidWake handlers. The lock is a file descriptor that arrives in a later reply, so wanted_
 * records what the caller wants meanwhile.
 */
#include "LogindSleepMonitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quillvoce {

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(bus) {
    if (bus_.isConnected()) {
        bus_.connect(service, path, manager, QStringLiteral("PrepareForSleep"), this,
                     SLOT(prepareForSleep(bool)));
    }
}

void LogindSleepMonitor::holdSleep() {
    if (!bus_.isConnected() || wanted_) {
        return;
    }
    // Set before the reply arrives, so that a second holdSleep in the meantime sends no second
    // request.
    wanted_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Quillvoce") << QStringLiteral("Finishing a recording")
         << QStringLiteral("delay");
    // Asynchronous: a recording must not wait for logind to answer.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        done->deleteLater();
        // releaseSleep may have run while the call was under way. The descriptor is then not kept,
        // and the lock ends with the reply's last copy.
        if (wanted_ && reply.isValid()) {
            inhibitor_ = reply.value();
        }
    });
}

void LogindSleepMonitor::releaseSleep() {
    wanted_ = false;
    // Dropping the last copy of the descriptor closes it, which releases the lock.
    inhibitor_ = QDBusUnixFileDescriptor();
}

void LogindSleepMonitor::prepareForSleep(bool start) {
    // logind sends true just before the machine sleeps and false after it wakes. Either handler
    // may be unset.
    const std::function<void()>& handler = start ? onWillSleep : onDidWake;
    if (handler) {
        handler();
    }
}

} // namespace quillvoce
