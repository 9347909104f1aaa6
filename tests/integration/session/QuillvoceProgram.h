#pragma once

#include "PrivateBus.h"
#include "TestLoop.h"
#include "app/control/RemoteControl.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

// The real program, as a user or a key binding of the desktop runs it, on the test's own bus.
namespace quillvoce::test::QuillvoceProgram {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs one command (or a start) to its end with `environment`, keeping the event loop turning so that
// this process can answer the program's calls.
inline Outcome run(const QProcessEnvironment& environment, const QStringList& arguments) {
    TestLoop loop; // outlives the process, whose end it hears
    QProcess process;
    process.setProcessEnvironment(environment);
    QObject::connect(&process, &QProcess::finished, [&] { loop.quit(); });
    process.start(QStringLiteral(QUILLVOCE_BINARY), arguments);
    if (!loop.run()) {
        ADD_FAILURE() << "the program did not finish";
        process.kill();
        process.waitForFinished();
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

inline Outcome run(const PrivateBus& bus, const QStringList& arguments) {
    return run(bus.environment(), arguments);
}

// The desktop's accessibility bus on `bus`, switched on as a user does, so that a dictation may start.
class AccessibilityBus {
  public:
    explicit AccessibilityBus(PrivateBus& bus) {
        QProcessEnvironment environment = bus.environment();
        // The launcher keeps its socket in the session's runtime directory and reads the desktop's settings.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        launcher_.setProcessEnvironment(environment);
        launcher_.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                        {QStringLiteral("--launch-immediately")});
        QDBusMessage enable = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        enable.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                             QVariant::fromValue(QDBusVariant(true))});
        on_ = eventually([&] { return bus.connection().call(enable).type() == QDBusMessage::ReplyMessage; });
    }
    ~AccessibilityBus() {
        launcher_.terminate();
        launcher_.waitForFinished(10000);
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool on() const { return on_; }

  private:
    QTemporaryDir runtime_;
    QProcess launcher_;
    bool on_ = false;
};

// The dictation service, started without arguments on the bus, which has an accessibility bus switched on;
// ended when this goes.
class Service {
  public:
    explicit Service(PrivateBus& bus) : accessibility_(bus) {
        QProcessEnvironment environment = bus.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(QUILLVOCE_BINARY), {});
        ready_ =
            accessibility_.on() && eventually([&] {
                return bus.connection().interface()->isServiceRegistered(RemoteControl::serviceName).value();
            });
    }
    ~Service() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
        process_.terminate();
        process_.waitForFinished(10000);
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The accessibility bus is on and the service holds the remote control's name.
    bool ready() const { return ready_; }
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }

  private:
    AccessibilityBus accessibility_;
    QProcess process_;
    bool ready_ = false;
};

} // namespace quillvoce::test::QuillvoceProgram
