#include "RemoteCommand.h"

#include "ExitStatus.h"
#include "app/RemoteControl.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace quillvoce {

namespace {

constexpr int callTimeoutMs = 5000;

QDBusMessage call(QDBusConnection& bus, const QString& method) {
    const QDBusMessage message = QDBusMessage::createMethodCall(
        RemoteControl::serviceName, RemoteControl::objectPath, RemoteControl::interfaceName, method);
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

bool failed(const QDBusMessage& reply) {
    return reply.type() != QDBusMessage::ReplyMessage;
}

QString firstText(const QDBusMessage& reply) {
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

} // namespace

int runRemoteCommand(const QString& verb, QTextStream& out, QTextStream& err, QDBusConnection bus) {
    const QString notRunning = QStringLiteral("Quillvoce is not running. Start it first, then try again.");
    // Asking the bus first avoids a method call that can only fail.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(RemoteControl::serviceName).value()) {
        return ExitStatus::fail(err, notRunning);
    }
    if (verb == QLatin1String("toggle") || verb == QLatin1String("cancel")) {
        const QDBusMessage reply =
            call(bus, verb == QLatin1String("toggle") ? QStringLiteral("Toggle") : QStringLiteral("Cancel"));
        if (failed(reply)) {
            return ExitStatus::fail(err, notRunning);
        }
        return ExitStatus::success;
    }
    const QDBusMessage phase = call(bus, QStringLiteral("Phase"));
    if (failed(phase)) {
        return ExitStatus::fail(err, notRunning);
    }
    out << firstText(phase) << Qt::endl;
    if (firstText(phase) == QLatin1String("idle")) {
        const QDBusMessage outcome = call(bus, QStringLiteral("LastOutcome"));
        if (!failed(outcome) && !firstText(outcome).isEmpty()) {
            out << "Last dictation: " << firstText(outcome) << Qt::endl;
        }
    }
    return 0;
}

bool activateRunningInstance(QDBusConnection bus) {
    return bus.isConnected() && !failed(call(bus, QStringLiteral("Activate")));
}

} // namespace quillvoce
