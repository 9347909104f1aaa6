#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <atomic>

namespace quillvoce::test {

// A D-Bus daemon of the test's own, so that bus tests never touch the session's or the system's buses.
// `connection()` is a connection of this process to it; `environment()` points child processes at it.
class PrivateBus {
  public:
    PrivateBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        daemon_.start();
        if (daemon_.waitForReadyRead(10000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
        static std::atomic<int> count{0};
        name_ = QStringLiteral("quillvoce-test-bus-%1").arg(++count);
        connection_ = QDBusConnection::connectToBus(address_, name_);
    }

    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(name_);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    bool isUp() const { return connection_.isConnected(); }
    const QString& address() const { return address_; }
    QDBusConnection& connection() { return connection_; }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        return environment;
    }

  private:
    QProcess daemon_;
    QString address_;
    QString name_;
    QDBusConnection connection_{QString()};
};

} // namespace quillvoce::test
