/*
 * Runs a mock of logind as a child process on a private bus, so that tests can count the sleep
 * locks held there and announce sleep and waking. The constructor launches the mock and waits for
 * its bus name; check isUp() before relying on the other calls. Both of them are blocking D-Bus
 * calls over the bus's own connection, so the PrivateBus must outlive this object.
 */
#pragma once

#include "PrivateBus.h"
#include "TestLoop.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QVariantList>

namespace quillvoce::test {

// logind as python-dbusmock's template plays it, on a bus of the test's own; ended when this goes.
class LogindStandIn {
  public:
    // The environment has to be set before the start: it makes the private bus the child's session
    // bus, which is where `--session` puts the mock.
    explicit LogindStandIn(PrivateBus& bus) : bus_(bus) {
        process_.setProcessEnvironment(bus.environment());
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                        QStringLiteral("--template"), QStringLiteral("logind")});
        // A started process is not enough, as calls can only reach the mock once it owns the
        // login1 name.
        up_ = eventually([&] { return bus.connection().interface()->isServiceRegistered(login1).value(); });
    }
    ~LogindStandIn() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    LogindStandIn(const LogindStandIn&) = delete;
    LogindStandIn& operator=(const LogindStandIn&) = delete;

    bool isUp() const { return up_; }

    // Quillvoce's "delay" locks on sleep, among the inhibitors logind lists; -1 when it cannot be asked.
    int delayLocksOfQuillvoce() {
        const QDBusMessage reply = bus_.connection().call(
            QDBusMessage::createMethodCall(login1, path, QStringLiteral("org.freedesktop.login1.Manager"),
                                           QStringLiteral("ListInhibitors")));
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return -1;
        }
        int count = 0;
        // The reply is an array of structures with four strings and two unsigned numbers. Every
        // field is read in that order, even the unused uid and pid, to keep the reading in step
        // with the data.
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            // All three must match: one "delay" and one "block" lock by Quillvoce on "sleep" count
            // as 1.
            count += (what == QLatin1String("sleep") && who == QLatin1String("Quillvoce") &&
                      mode == QLatin1String("delay"))
                         ? 1
                         : 0;
        }
        list.endArray();
        return count;
    }

    // The signal logind sends before the machine sleeps (true) and after it wakes (false).
    bool prepareForSleep(bool start) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            login1, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        // EmitSignal takes the interface, the signal's name, its D-Bus signature ("b", one
        // boolean) and the list of its values.
        message << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
                << QStringLiteral("b") << QVariantList{start};
        // True means that the mock answered the call, not that a listener has already handled the
        // signal.
        return bus_.connection().call(message).type() == QDBusMessage::ReplyMessage;
    }

  private:
    static inline const QString login1 = QStringLiteral("org.freedesktop.login1");
    static inline const QString path = QStringLiteral("/org/freedesktop/login1");

    PrivateBus& bus_;
    QProcess process_;
    bool up_ = false;
};

} // namespace quillvoce::test
