#pragma once

#include "CompositorUser.h"
#include "ScopedEnvironmentVariable.h"
#include "SharedSessionBus.h"
#include "TestLoop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

namespace quillvoce::test {

// A headless sway of the test's own (no screen, no input devices, drawn by the processor), with a
// keyboard layout of the test's choosing and, when asked, XWayland, further lines of configuration (key
// bindings, say) and a session bus of its own that sway's user may reach too, with the accessibility bus
// on: windows of the X desktop's tests running alongside never claim the focus there. sway will not run as
// root, so under root it runs as the unprivileged user that scripts/setup makes for it; the commands it
// runs find programs in bin/ of its folder first. While it lives, this process's WAYLAND_DISPLAY names it,
// DISPLAY is unset or names its XWayland, QT_QPA_PLATFORM is unset and DBUS_SESSION_BUS_ADDRESS names its
// bus: programs started now are its clients.
class SwaySession {
  public:
    // `keyboard` is sway's input settings for keyboards (layout, variant).
    explicit SwaySession(const QString& keyboard = QStringLiteral("xkb_layout us"), bool xwayland = false,
                         const QString& configuration = QString()) {
        const std::optional<CompositorUser> user = CompositorUser::find();
        if (!user) {
            return;
        }
        if (!user->own(runtime_.path())) {
            return;
        }
        QFile config(runtime_.filePath(QStringLiteral("config")));
        config.open(QIODevice::WriteOnly);
        config.write(
            QStringLiteral("xwayland %1\n"
                           "input type:keyboard {\n%2\n}\n"
                           "output HEADLESS-1 resolution 1280x800\n"
                           "default_border none\n%3\n")
                .arg(xwayland ? QStringLiteral("enable") : QStringLiteral("disable"), keyboard, configuration)
                .toUtf8());
        config.close();
        QProcessEnvironment environment;
        QDir(runtime_.path()).mkpath(QStringLiteral("bin"));
        environment.insert(QStringLiteral("PATH"),
                           runtime_.filePath(QStringLiteral("bin:")) + qEnvironmentVariable("PATH"));
        bus_.emplace(runtime_.path());
        if (!bus_->isUp() || !bus_->enableAccessibility()) {
            return;
        }
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        sessionBus_.emplace("DBUS_SESSION_BUS_ADDRESS", bus_->address().toStdString());
        environment.insert(QStringLiteral("HOME"), runtime_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        sway_.setProcessEnvironment(environment);
        sway_.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), config.fileName()};
        user->start(sway_, command);
        const QDir dir(runtime_.path());
        if (!eventually([&] {
                return !dir.entryList({QStringLiteral("wayland-*.lock")}).isEmpty() &&
                       !dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).isEmpty();
            })) {
            return;
        }
        QString socket = dir.entryList({QStringLiteral("wayland-*.lock")}).first();
        socket.chop(5);
        ipc_ = dir.filePath(dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).first());
        wayland_.emplace("WAYLAND_DISPLAY", dir.filePath(socket).toStdString());
        display_.emplace("DISPLAY", std::nullopt);
        // The tests' own windows are on the desktop's X server; what starts now picks its own platform.
        platform_.emplace("QT_QPA_PLATFORM", std::nullopt);
        if (xwayland) {
            // sway starts XWayland on the first X client; its display is the one sway hands its children,
            // and it lets in only the session's user until told to let this test's user in too.
            const QString file = runtime_.filePath(QStringLiteral("display"));
            const passwd* tester = ::getpwuid(::geteuid());
            message({QStringLiteral("exec"),
                     QStringLiteral("xhost +si:localuser:%1 && echo $DISPLAY > %2")
                         .arg(QString::fromLocal8Bit(tester ? tester->pw_name : "root"), file)});
            QString name;
            if (!eventually([&] {
                    QFile written(file);
                    name = written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()).trimmed()
                                                             : QString();
                    return !name.isEmpty();
                })) {
                return;
            }
            display_.reset();
            display_.emplace("DISPLAY", name.toStdString());
        }
        ready_ = true;
    }

    ~SwaySession() {
        sessionBus_.reset();
        platform_.reset();
        display_.reset();
        wayland_.reset();
        sway_.kill();
        sway_.waitForFinished();
        bus_.reset();
    }

    bool ready() const { return ready_; }
    QString folder() const { return runtime_.path(); }

    // Runs a sway command (swaymsg), answering its output; none when it failed.
    std::optional<QByteArray> message(const QStringList& arguments) const {
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), ipc_} + arguments);
        if (!swaymsg.waitForFinished(10000) || swaymsg.exitCode() != 0) {
            return std::nullopt;
        }
        return swaymsg.readAllStandardOutput();
    }

    // The application id (or X11 class) of the window with the focus; empty when none has it.
    QString focusedApplication() const {
        const QJsonObject window = focusedWindow();
        const QString id = window.value(QStringLiteral("app_id")).toString();
        return id.isEmpty() ? window.value(QStringLiteral("window_properties"))
                                  .toObject()
                                  .value(QStringLiteral("class"))
                                  .toString()
                            : id;
    }
    // The process of the window with the focus; 0 when none has it.
    std::int64_t focusedProcess() const { return focusedWindow().value(QStringLiteral("pid")).toInteger(); }

  private:
    QJsonObject focusedWindow() const {
        const std::optional<QByteArray> tree = message({QStringLiteral("-t"), QStringLiteral("get_tree")});
        return tree ? focusedIn(QJsonDocument::fromJson(*tree).object()) : QJsonObject();
    }
    static QJsonObject focusedIn(const QJsonObject& node) {
        if (node.value(QStringLiteral("focused")).toBool() && node.contains(QStringLiteral("pid"))) {
            return node;
        }
        for (const char* key : {"nodes", "floating_nodes"}) {
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
                if (QJsonObject found = focusedIn(child.toObject()); !found.isEmpty()) {
                    return found;
                }
            }
        }
        return {};
    }

    // Under /tmp, which the test user can reach (the tests' own temporary folder it cannot).
    QTemporaryDir runtime_{QStringLiteral("/tmp/quillvoce-sway-XXXXXX")};
    QProcess sway_;
    QString ipc_;
    std::optional<ScopedEnvironmentVariable> wayland_;
    std::optional<ScopedEnvironmentVariable> display_;
    std::optional<ScopedEnvironmentVariable> platform_;
    std::optional<SharedSessionBus> bus_;
    std::optional<ScopedEnvironmentVariable> sessionBus_;
    bool ready_ = false;
};

} // namespace quillvoce::test
