#pragma once

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>

namespace quillvoce::test {

// A D-Bus daemon of the test's own, so that bus tests never touch the session's or the system's buses.
// `connection()` is a connection of this process to it; `environment()` points child processes at it.
class PrivateBus {
  public:
    // `policyRules`: further <allow/> and <deny/> rules of the bus's default policy, which otherwise lets
    // every connection own any name and call anything, as a session bus does.
    explicit PrivateBus(const QString& policyRules = QString()) {
        QStringList arguments{QStringLiteral("--session")};
        if (!policyRules.isEmpty()) {
            QFile config(configDirectory_.filePath(QStringLiteral("bus.conf")));
            if (config.open(QIODevice::WriteOnly)) {
                config.write(
                    QStringLiteral(
                        R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    %2
  </policy>
</busconfig>
)")
                        .arg(configDirectory_.path(), policyRules)
                        .toUtf8());
            }
            arguments = {QStringLiteral("--config-file=") + config.fileName()};
        }
        // One socket path for the life of this, so that a daemon started again answers at the same address.
        arguments << QStringLiteral("--address=unix:path=") +
                         configDirectory_.filePath(QStringLiteral("socket"));
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments(arguments + QStringList{QStringLiteral("--nofork"),
                                                     QStringLiteral("--nopidfile"),
                                                     QStringLiteral("--print-address=1")});
        start();
    }

    ~PrivateBus() { stop(); }

    // The daemon goes away, as when the session ends or the bus crashes; every connection to it is lost.
    void stop() {
        QDBusConnection::disconnectFromBus(name_);
        connection_ = QDBusConnection(QString());
        daemon_.kill();
        daemon_.waitForFinished(5000);
        QFile::remove(configDirectory_.filePath(QStringLiteral("socket")));
    }

    // (Again) a daemon at the same address, and this process's connection to it.
    bool start() {
        daemon_.start();
        // Once the daemon prints its address it listens. Without its guid, which a new daemon changes.
        address_ = daemon_.waitForReadyRead(10000)
                       ? QStringLiteral("unix:path=") + configDirectory_.filePath(QStringLiteral("socket"))
                       : QString();
        static std::atomic<int> count{0};
        name_ = QStringLiteral("quillvoce-test-bus-%1").arg(++count);
        connection_ = QDBusConnection::connectToBus(address_, name_);
        return connection_.isConnected();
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
    QTemporaryDir configDirectory_;
    QProcess daemon_;
    QString address_;
    QString name_;
    QDBusConnection connection_{QString()};
};

} // namespace quillvoce::test
