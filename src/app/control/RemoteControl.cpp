#include "app/control/RemoteControl.h"

#include <QDBusConnectionInterface>

namespace quillvoce {

RemoteControl::RemoteControl(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(bus) {}

RemoteControl::~RemoteControl() {
    if (published_) {
        bus_.unregisterObject(objectPath);
        bus_.unregisterService(serviceName);
    }
}

bool RemoteControl::publish() {
    if (published_) {
        return true;
    }
    if (!bus_.isConnected() ||
        !bus_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) {
        return false;
    }
    // Without queueing or replacement: a second instance must learn at once that the first one runs.
    const auto reply =
        bus_.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus_.unregisterObject(objectPath);
        return false;
    }
    published_ = true;
    return true;
}

void RemoteControl::Toggle() {
    if (onToggle) {
        onToggle();
    }
}

void RemoteControl::Cancel() {
    if (onCancel) {
        onCancel();
    }
}

QString RemoteControl::Start() {
    return onStart ? onStart() : QString();
}

QString RemoteControl::Stop() {
    return onStop ? onStop() : QString();
}

void RemoteControl::Activate() {
    if (onActivate) {
        onActivate();
    }
}

QString RemoteControl::Phase() {
    return phase ? phase() : QString();
}

QString RemoteControl::LastOutcome() {
    return lastOutcome ? lastOutcome() : QString();
}

} // namespace quillvoce
