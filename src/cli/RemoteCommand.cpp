#include "cli/RemoteCommand.h"

#include "app/control/RemoteControlClient.h"
#include "cli/ExitStatus.h"

#include <QHash>

namespace quillvoce {

int runRemoteCommand(const QString& verb, QTextStream& out, QTextStream& err, QDBusConnection bus) {
    const RemoteControlClient client(std::move(bus));
    // The commands that ask the instance to act: each answers its refusal, empty when done.
    static const QHash<QString, QString> actions = {
        {QStringLiteral("toggle"), QStringLiteral("Toggle")},
        {QStringLiteral("cancel"), QStringLiteral("Cancel")},
        {QStringLiteral("start"), QStringLiteral("Start")},
        {QStringLiteral("stop"), QStringLiteral("Stop")},
        {QStringLiteral("paste-last"), QStringLiteral("PasteLast")},
    };
    if (const auto action = actions.constFind(verb); action != actions.cend()) {
        const Result<QString> refusal = client.call(action.value());
        if (!refusal.hasValue()) {
            return ExitStatus::fail(err, refusal.error().description);
        }
        if (!refusal.value().isEmpty()) {
            return ExitStatus::fail(err, refusal.value());
        }
        return ExitStatus::success;
    }
    if (verb == QLatin1String("last")) {
        const Result<QString> transcript = client.call(QStringLiteral("LastTranscript"));
        if (!transcript.hasValue()) {
            return ExitStatus::fail(err, transcript.error().description);
        }
        if (transcript.value().isEmpty()) {
            return ExitStatus::fail(err,
                                    QStringLiteral("Nothing has been transcribed since Quillvoce started."));
        }
        out << transcript.value() << Qt::endl;
        return ExitStatus::success;
    }
    const Result<QString> phase = client.call(QStringLiteral("Phase"));
    if (!phase.hasValue()) {
        return ExitStatus::fail(err, phase.error().description);
    }
    out << phase.value() << Qt::endl;
    if (phase.value() == QLatin1String("idle")) {
        const Result<QString> outcome = client.call(QStringLiteral("LastOutcome"));
        if (outcome.hasValue() && !outcome.value().isEmpty()) {
            out << "Last dictation: " << outcome.value() << Qt::endl;
        }
    }
    return ExitStatus::success;
}

int runRemoteCommand(const QString& verb) {
    // WORKAROUND(qt6.4): when the call was answered with an error, Qt's bus thread sometimes warns at exit
    // about types already torn down ("Trying to construct an instance of an invalid type"). The command
    // says everything it has to say on its own streams; a key binding showing its standard error must
    // not show that noise after the sentence.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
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
