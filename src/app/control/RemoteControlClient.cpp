#include "app/control/RemoteControlClient.h"

#include "app/control/RemoteControl.h"

#include <QDBusError>
#include <QDBusMessage>

namespace quillvoce {

namespace {

// A stuck instance (or bus) costs a key binding this long at most.
constexpr int callTimeoutMs = 5000;

using Problem = RemoteControlClient::Problem;

Error problem(Problem kind, const QString& sentence) {
    return Error(ErrorDomain::remoteControl, static_cast<int>(kind), sentence);
}

// The bus's own messages may end in a line feed.
Error noBus(const QString& reason) {
    return problem(Problem::noBus,
                   QStringLiteral("Could not reach the session bus (%1).").arg(reason.trimmed()));
}

Error refused(const QDBusError& error) {
    return problem(Problem::refusedByBus,
                   QStringLiteral("The session bus does not let this command reach Quillvoce (%1).")
                       .arg(error.message().trimmed()));
}

Error describe(const QDBusError& error) {
    // Errors that Qt has no type of its own for.
    if (error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        return problem(Problem::notRunning, RemoteControlClient::notRunningSentence);
    }
    if (error.name() == QLatin1String("org.freedesktop.DBus.Error.AuthFailed")) {
        return refused(error);
    }
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return problem(Problem::notRunning, RemoteControlClient::notRunningSentence);
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return problem(Problem::noAnswer,
                       QStringLiteral("Quillvoce is running but did not answer in time; it may "
                                      "be stuck. Quit it and start it again."));
    case QDBusError::AccessDenied:
        return refused(error);
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
        return noBus(error.message());
    default:
        return problem(Problem::failed, QStringLiteral("Quillvoce did not take the command (%1: %2).")
                                            .arg(error.name(), error.message().trimmed()));
    }
}

} // namespace

RemoteControlClient::RemoteControlClient(QDBusConnection bus) : bus_(std::move(bus)) {}

bool RemoteControlClient::isNotRunning(const Error& error) {
    return error.domain == ErrorDomain::remoteControl && error.code == static_cast<int>(Problem::notRunning);
}

Result<QString> RemoteControlClient::call(const QString& method) const {
    if (!bus_.isConnected()) {
        const QDBusError error = bus_.lastError();
        return noBus(error.isValid() ? error.message() : QStringLiteral("no address is set"));
    }
    // Asking the bus first tells "not running" apart from every other failure, and saves a call that
    // can only fail.
    QDBusMessage owned = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owned << RemoteControl::serviceName;
    const QDBusMessage ownership = bus_.call(owned, QDBus::Block, callTimeoutMs);
    if (ownership.type() != QDBusMessage::ReplyMessage) {
        return describe(QDBusError(ownership));
    }
    if (!ownership.arguments().value(0).toBool()) {
        return problem(Problem::notRunning, notRunningSentence);
    }

    QDBusMessage message = QDBusMessage::createMethodCall(
        RemoteControl::serviceName, RemoteControl::objectPath, RemoteControl::interfaceName, method);
    // An instance that quit meanwhile is not running; the bus must not try to start one.
    message.setAutoStartService(false);
    const QDBusMessage reply = bus_.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return describe(QDBusError(reply));
    }
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

} // namespace quillvoce
