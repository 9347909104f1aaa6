#include "app/control/RemoteControl.h"

#include <QDBusConnectionInterface>

namespace quillvoce {

namespace {

QString answerOf(const std::function<QString()>& question) {
    return question ? question() : QString();
}

} // namespace

namespace {

// How often a published remote control checks that its bus is still there: a lost session bus is not
// announced to a connection of Qt's.
constexpr int busCheckMs = 2000;

} // namespace

RemoteControl::RemoteControl(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(bus), followsSessionBus_(bus.name() == QDBusConnection::sessionBus().name()) {
    busCheck_.setInterval(busCheckMs);
    connect(&busCheck_, &QTimer::timeout, this, [this] {
        if (!bus_.isConnected()) {
            reconnect();
        }
    });
}

RemoteControl::~RemoteControl() {
    if (published_) {
        bus_.unregisterObject(objectPath);
        bus_.unregisterService(serviceName);
    }
    if (reconnections_ > 0) {
        QDBusConnection::disconnectFromBus(bus_.name());
    }
}

void RemoteControl::reconnect() {
    // Qt's own connection to the session bus never comes back, so each attempt is a connection of its own.
    const QString name = QStringLiteral("quillvoce-session-bus-%1").arg(reconnections_ + 1);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return;
    }
    if (reconnections_ > 0) {
        QDBusConnection::disconnectFromBus(bus_.name());
    }
    ++reconnections_;
    bus_ = bus;
    published_ = false;
    if (publish() != Publication::published) {
        qWarning("Quillvoce: the session bus is back, but the remote control could not take its name there.");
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
    if (followsSessionBus_) {
        busCheck_.start();
    }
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

QString RemoteControl::PasteLast() {
    return answerOf(onPasteLast);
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
