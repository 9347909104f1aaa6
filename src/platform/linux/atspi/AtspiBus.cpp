/*
 * Sends blocking D-Bus calls to applications over a connection of the object's own, made on first
 * use to the address given by an environment variable or by the launcher on the session bus.
 * call() and callEach() take the same route: first the record of services that lately timed out,
 * then connect(), then the message with its time limit. property() and pidOf() go through call(),
 * so they share its pauses and its reconnecting. isEnabled() needs no object, since it asks only
 * the session bus.
 */
#include "platform/linux/atspi/AtspiBus.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <atomic>
#include <mutex>

namespace quillvoce::atspi {

namespace {

using Clock = std::chrono::steady_clock;

// Each bus object has a connection of its own: Qt shares connections of the same name.
QString uniqueConnectionName() {
    // Atomic, so that objects made on different threads still get different numbers.
    static std::atomic<int> made{0};
    return QStringLiteral("quillvoce-accessibility-%1").arg(++made);
}
constexpr int sessionTimeoutMs = 1000;

// The session bus as it is now. Qt's own connection to it never comes back once the bus went away (its
// daemon crashed or was restarted), so a connection of our own is then made to whatever answers at the
// session's address. Any thread.
QDBusConnection sessionBus() {
    // Held over the check and the replacement together: two threads that both find the bus gone
    // would otherwise each make a connection under the same name and count it twice.
    static std::mutex lock;
    // Zero stands for Qt's own session connection, n for the connection named with n.
    static int reconnections = 0;
    const std::lock_guard guard(lock);
    const auto nameOf = [](int reconnection) {
        return QStringLiteral("quillvoce-accessibility-session-%1").arg(reconnection);
    };
    // The constructor taking a name looks up an existing connection. With the count at 2,
    // connection 2 is looked at; if it is dead, 3 is tried, and once that works 2 is dropped and
    // the count becomes 3.
    QDBusConnection current =
        reconnections == 0 ? QDBusConnection::sessionBus() : QDBusConnection(nameOf(reconnections));
    if (current.isConnected()) {
        return current;
    }
    QDBusConnection next =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, nameOf(reconnections + 1));
    if (!next.isConnected()) {
        // Qt keeps even a failed connection under its name, so it is removed to let the next call
        // try that name again. The caller gets the dead connection, on which its call ends in an
        // error reply.
        QDBusConnection::disconnectFromBus(nameOf(reconnections + 1));
        return current;
    }
    // Only connections made here are removed; Qt's own may be in use elsewhere in the process.
    if (reconnections > 0) {
        QDBusConnection::disconnectFromBus(nameOf(reconnections));
    }
    ++reconnections;
    return next;
}

// The bus launcher on the session bus tells where the accessibility bus is and whether it is on.
QDBusMessage launcherCall(const QString& interface, const QString& method,
                          const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                                                          QStringLiteral("/org/a11y/bus"), interface, method);
    message.setArguments(arguments);
    return sessionBus().call(message, QDBus::Block, sessionTimeoutMs);
}

} // namespace

AtspiBus::AtspiBus() : connectionName_(uniqueConnectionName()) {}

AtspiBus::~AtspiBus() {
    // Our reference goes first, since Qt keeps a connection open for as long as a QDBusConnection
    // refers to it.
    if (connection_) {
        connection_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

bool AtspiBus::isEnabled() {
    const QDBusMessage reply =
        launcherCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    // Get wraps the value in a D-Bus variant, which has to be taken out before toBool(). An error
    // or an empty reply counts as switched off.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void AtspiBus::setEnabled(bool enabled) {
    launcherCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                  QVariant::fromValue(QDBusVariant(enabled))});
}

bool AtspiBus::connect() {
    // A connection that was lost fails this test too and is made anew below, so callers need not
    // notice that the bus restarted.
    if (connection_ && connection_->isConnected()) {
        return true;
    }
    // Looked up again for each new connection, since a restarted accessibility bus can have
    // another address.
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QDBusMessage reply = launcherCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return false;
        }
        address = reply.arguments().constFirst().toString();
    }
    // The old name must be free before connecting: for a name it still knows, connectToBus() hands
    // back the existing connection, here the dead one.
    connection_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
    connection_ = QDBusConnection::connectToBus(address, connectionName_);
    // A new bus hands out its connection names afresh, so a remembered name such as :1.7 may now
    // belong to another process.
    pids_.clear();
    return connection_->isConnected();
}

std::optional<QVariantList> AtspiBus::call(const QString& service, const QString& path,
                                           const QString& interface, const QString& method,
                                           const QVariantList& arguments, Failure* failure) {
    const auto fail = [failure](Failure why) -> std::optional<QVariantList> {
        if (failure != nullptr) {
            *failure = why;
        }
        return std::nullopt;
    };
    // During the pause the answer is timedOut without sending anything; afterwards the entry goes
    // and the service is asked again. A time-out noted at second 10 blocks calls until second 13.
    if (const auto hung = hungUntil_.find(service); hung != hungUntil_.end()) {
        if (Clock::now() < hung->second) {
            return fail(Failure::timedOut);
        }
        hungUntil_.erase(hung);
    }
    // A bus that cannot be reached counts as refused and starts no pause, so the next call tries
    // to connect again.
    if (!connect()) {
        return fail(Failure::refused);
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply =
        connection_->call(message, QDBus::Block, static_cast<int>(answerTimeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage) {
        if (failure != nullptr) {
            *failure = Failure::none;
        }
        return reply.arguments();
    }
    // Only these two errors start the pause. Any other, such as an unknown object or method, comes
    // back without using up the time limit, so the service may be asked again at once.
    if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
        reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout")) {
        hungUntil_[service] = Clock::now() + hungPause;
        return fail(Failure::timedOut);
    }
    return fail(Failure::refused);
}

std::vector<std::optional<QVariantList>> AtspiBus::callEach(const QString& service, const QStringList& paths,
                                                            const QString& interface, const QString& method,
                                                            const QVariantList& arguments) {
    // One empty slot for each path, in the same order, so that an early return still matches the
    // paths one to one.
    std::vector<std::optional<QVariantList>> replies(static_cast<std::size_t>(paths.size()));
    if (const auto hung = hungUntil_.find(service); hung != hungUntil_.end() && Clock::now() < hung->second) {
        return replies;
    }
    if (!connect()) {
        return replies;
    }
    // All calls go out before the first wait, so their time limits run side by side: 20 paths of a
    // hung application cost about 500 ms, not 10 s.
    std::vector<QDBusPendingCall> pending;
    for (const QString& path : paths) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        pending.push_back(connection_->asyncCall(message, static_cast<int>(answerTimeout.count())));
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // Waiting in sending order loses nothing: a reply that comes early stays in its pending
        // call until its turn.
        pending[i].waitForFinished();
        const QDBusMessage reply = pending[i].reply();
        if (reply.type() == QDBusMessage::ReplyMessage) {
            replies[i] = reply.arguments();
        } else if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
                   reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout")) {
            // The loop goes on after a time-out, since other objects may have answered; the pause
            // holds back later calls only.
            hungUntil_[service] = Clock::now() + hungPause;
        }
    }
    return replies;
}

std::optional<QVariant> AtspiBus::property(const QString& service, const QString& path,
                                           const QString& interface, const QString& name) {
    const auto reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("Get"), {interface, name});
    if (!reply || reply->isEmpty()) {
        return std::nullopt;
    }
    return reply->constFirst().value<QDBusVariant>().variant();
}

std::optional<std::int32_t> AtspiBus::pidOf(const QString& service) {
    // Answers are kept until connect() makes a new connection. Failures are not kept, so they are
    // asked again.
    if (const auto known = pids_.find(service); known != pids_.end()) {
        return known->second;
    }
    // The bus daemon answers this, not the application, so even a hung application's process can
    // be found, and a time-out here is noted under the daemon's name.
    const auto reply =
        call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {service});
    if (!reply || reply->isEmpty()) {
        return std::nullopt;
    }
    const auto pid = static_cast<std::int32_t>(reply->constFirst().toUInt());
    pids_[service] = pid;
    return pid;
}

} // namespace quillvoce::atspi
