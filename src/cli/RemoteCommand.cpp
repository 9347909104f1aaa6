#include "cli/RemoteCommand.h"

#include "app/control/RemoteControlClient.h"
#include "cli/ExitStatus.h"

namespace quillvoce {

int runRemoteCommand(const QString& verb, QTextStream& out, QTextStream& err, QDBusConnection bus) {
    const QString notRunning = QStringLiteral("Quillvoce is not running. Start it first, then try again.");
    const RemoteControlClient client(std::move(bus));
    // Asking the bus first avoids a method call that can only fail.
    if (!client.isRunning()) {
        return ExitStatus::fail(err, notRunning);
    }
    if (verb == QLatin1String("toggle") || verb == QLatin1String("cancel")) {
        if (!client.call(verb == QLatin1String("toggle") ? QStringLiteral("Toggle")
                                                         : QStringLiteral("Cancel"))) {
            return ExitStatus::fail(err, notRunning);
        }
        return ExitStatus::success;
    }
    if (verb == QLatin1String("start") || verb == QLatin1String("stop")) {
        const std::optional<QString> refusal =
            client.call(verb == QLatin1String("start") ? QStringLiteral("Start") : QStringLiteral("Stop"));
        if (!refusal) {
            return ExitStatus::fail(err, notRunning);
        }
        return refusal->isEmpty() ? ExitStatus::success : ExitStatus::fail(err, *refusal);
    }
    const std::optional<QString> phase = client.call(QStringLiteral("Phase"));
    if (!phase) {
        return ExitStatus::fail(err, notRunning);
    }
    out << *phase << Qt::endl;
    if (*phase == QLatin1String("idle")) {
        const std::optional<QString> outcome = client.call(QStringLiteral("LastOutcome"));
        if (outcome && !outcome->isEmpty()) {
            out << "Last dictation: " << *outcome << Qt::endl;
        }
    }
    return ExitStatus::success;
}

int runRemoteCommand(const QString& verb) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    // A connection of its own, closed before the application object goes, so that the bus's thread never
    // outlives what it delivers to.
    const QString connectionName = QStringLiteral("quillvoce-command");
    int status = 0;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        status = runRemoteCommand(verb, out, err, bus);
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return status;
}

} // namespace quillvoce
