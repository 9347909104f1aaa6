#include "app/control/RemoteControl.h"

#include <QDBusConnectionInterface>

namespace quillvoce {

namespace {

QString answerOf(const std::function<QString()>& question) {
    return question ? question() : QString();
}

} // namespace

RemoteControl::RemoteControl(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(bus) {}

RemoteControl::~RemoteControl() {
    if (published_) {
        bus_.unregisterObject(objectPath);
        bus_.unregisterService(serviceName);
    }
}

RemoteControl::Publication RemoteControl::publish() {
    if (published_) {
        return Publication::published;
    }
    if (!bus_.isConnected() ||
        !bus_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots)) {
        return Publication::unavailable;
    }
    // Without queueing or replacement: a second instance must learn at once that the first one runs.
    const auto reply =
        bus_.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus_.unregisterObject(objectPath);
        return reply.isValid() ? Publication::nameTaken : Publication::unavailable;
    }
    published_ = true;
    return Publication::published;
}

QString RemoteControl::Toggle() {
    return answerOf(onToggle);
}

QString RemoteControl::Cancel() {
    return answerOf(onCancel);
}

QString RemoteControl::Start() {
    return answerOf(onStart);
}

QString RemoteControl::Stop() {
    return answerOf(onStop);
}

void RemoteControl::Activate() {
    if (onActivate) {
        onActivate();
    }
}

QString RemoteControl::Phase() {
    return answerOf(phase);
}

QString RemoteControl::LastOutcome() {
    return answerOf(lastOutcome);
}

QString RemoteControl::LastTranscript() {
    return answerOf(lastTranscript);
}

} // namespace quillvoce
