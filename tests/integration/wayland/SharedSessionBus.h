#pragma once

#include "TestLoop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QString>

namespace quillvoce::test {

// A session bus in `folder` that every user may reach: for a desktop whose compositor runs as the
// unprivileged test user while the tests and Quillvoce run as root, with programs of both users on it.
// Services on it are started as its own user (root) when first asked for, as a session bus starts them;
// all but the desktop portal's document store, which would mount a file system of its own that outlives
// the test.
class SharedSessionBus {
  public:
    explicit SharedSessionBus(const QString& folder) : socket_(folder + QStringLiteral("/bus")) {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write(
            QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <deny own="org.freedesktop.portal.Documents"/>
    <deny send_destination="org.freedesktop.portal.Documents"/>
  </policy>
</busconfig>
)")
                .arg(socket_)
                .toUtf8());
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile")});
        up_ = eventually([&] { return QFile::exists(socket_); });
    }
    ~SharedSessionBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    SharedSessionBus(const SharedSessionBus&) = delete;
    SharedSessionBus& operator=(const SharedSessionBus&) = delete;

    bool isUp() const { return up_; }
    QString address() const { return QStringLiteral("unix:path=") + socket_; }

    // Switches the accessibility bus on, as a desktop does for its assistive tools (applications then
    // publish their windows there).
    bool enableAccessibility() const {
        QDBusConnection bus =
            QDBusConnection::connectToBus(address(), QStringLiteral("quillvoce-shared-bus"));
        QDBusMessage enable = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
               << QVariant::fromValue(QDBusVariant(true));
        const bool done = bus.call(enable, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
        QDBusConnection::disconnectFromBus(QStringLiteral("quillvoce-shared-bus"));
        return done;
    }

  private:
    QString socket_;
    QProcess daemon_;
    bool up_ = false;
};

} // namespace quillvoce::test
