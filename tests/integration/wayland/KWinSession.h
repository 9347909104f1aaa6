#pragma once

#include "CompositorUser.h"
#include "ScopedEnvironmentVariable.h"
#include "SharedSessionBus.h"
#include "TestLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

namespace quillvoce::test {

// A headless KWin of the test's own (a virtual screen, one keyboard with the test's layout, drawn by the
// processor) with the desktop portal and KDE's side of it, as a Plasma session has them, on a session bus
// of its own. KWin and KDE's portal run as the unprivileged test user under root, since KWin grants its
// privileged protocols (the portal's keystrokes) only to programs it can recognise; the bus lets that
// user and this one in. While it lives, this process's WAYLAND_DISPLAY names it, DISPLAY and
// QT_QPA_PLATFORM are unset and DBUS_SESSION_BUS_ADDRESS names its bus: programs started now are its
// clients.
class KWinSession {
  public:
    // `layouts`, `variants`: KDE's keyboard settings (comma-separated lists).
    explicit KWinSession(const QString& layouts = QStringLiteral("us"), const QString& variants = QString()) {
        const std::optional<CompositorUser> user = CompositorUser::find();
        if (!user) {
            return;
        }
        const QDir dir(runtime_.path());
        dir.mkpath(QStringLiteral(".config"));
        write(QStringLiteral(".config/kxkbrc"),
              QStringLiteral("[Layout]\nUse=true\nLayoutList=%1\nVariantList=%2\n").arg(layouts, variants));
        // KDE's portal is KWin's session: it ends with KWin.
        write(QStringLiteral("session"),
              QStringLiteral("#!/bin/sh\nexec /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde\n"));
        QFile::setPermissions(dir.filePath(QStringLiteral("session")),
                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        for (const QString& path : {runtime_.path(), dir.filePath(QStringLiteral(".config")),
                                    dir.filePath(QStringLiteral(".config/kxkbrc"))}) {
            if (!user->own(path)) {
                return;
            }
        }

        bus_.emplace(runtime_.path());
        if (!bus_->isUp()) {
            return;
        }
        address_ = bus_->address();
        const QString& address = address_;

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), runtime_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        kwin_.setProcessEnvironment(environment);
        kwin_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList command{QStringLiteral("kwin_wayland"),
                            QStringLiteral("--virtual"),
                            QStringLiteral("--no-lockscreen"),
                            QStringLiteral("--width"),
                            QStringLiteral("1280"),
                            QStringLiteral("--height"),
                            QStringLiteral("800"),
                            QStringLiteral("--socket"),
                            QStringLiteral("wayland-kwin"),
                            QStringLiteral("--exit-with-session=") + dir.filePath(QStringLiteral("session"))};
        user->start(kwin_, command);

        wayland_.emplace("WAYLAND_DISPLAY", dir.filePath(QStringLiteral("wayland-kwin")).toStdString());
        display_.emplace("DISPLAY", std::nullopt);
        platform_.emplace("QT_QPA_PLATFORM", std::nullopt);
        sessionBus_.emplace("DBUS_SESSION_BUS_ADDRESS", address.toStdString());
        desktop_.emplace("XDG_CURRENT_DESKTOP", "KDE");
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("quillvoce-kwin-test"));
        const auto registered = [&bus](const char* name) {
            return bus.interface()->isServiceRegistered(QString::fromLatin1(name)).value();
        };
        if (!eventually([&] { return registered("org.freedesktop.impl.portal.desktop.kde"); })) {
            return;
        }
        if (!bus_->enableAccessibility()) {
            return;
        }
        // The portal itself, which picks KDE's side from XDG_CURRENT_DESKTOP, as this process's user.
        QProcessEnvironment portalEnvironment = QProcessEnvironment::systemEnvironment();
        portal_.setProcessEnvironment(portalEnvironment);
        portal_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        portal_.start(QStringLiteral("/usr/libexec/xdg-desktop-portal"), QStringList{});
        ready_ = eventually([&] { return registered("org.freedesktop.portal.Desktop"); });
        QDBusConnection::disconnectFromBus(QStringLiteral("quillvoce-kwin-test"));
    }

    ~KWinSession() {
        portal_.kill();
        portal_.waitForFinished();
        kwin_.kill();
        kwin_.waitForFinished();
        bus_.reset();
        desktop_.reset();
        sessionBus_.reset();
        platform_.reset();
        display_.reset();
        wayland_.reset();
    }

    bool ready() const { return ready_; }

    // Changes the keyboard settings as KDE's keyboard settings do: written, then KWin is told to read them.
    bool setLayouts(const QString& layouts, const QString& variants = QString()) {
        write(QStringLiteral(".config/kxkbrc"),
              QStringLiteral("[Layout]\nUse=true\nLayoutList=%1\nVariantList=%2\n").arg(layouts, variants));
        QDBusConnection bus =
            QDBusConnection::connectToBus(address_, QStringLiteral("quillvoce-kwin-layouts"));
        const bool sent = bus.send(QDBusMessage::createSignal(
            QStringLiteral("/Layouts"), QStringLiteral("org.kde.keyboard"), QStringLiteral("reloadConfig")));
        QDBusConnection::disconnectFromBus(QStringLiteral("quillvoce-kwin-layouts"));
        return sent;
    }

  private:
    void write(const QString& name, const QString& text) {
        QFile file(QDir(runtime_.path()).filePath(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
        }
    }

    // Under /tmp, which the test user can reach (the tests' own temporary folder it cannot).
    QTemporaryDir runtime_{QStringLiteral("/tmp/quillvoce-kwin-XXXXXX")};
    QString address_;
    std::optional<SharedSessionBus> bus_;
    QProcess kwin_;
    QProcess portal_;
    std::optional<ScopedEnvironmentVariable> wayland_;
    std::optional<ScopedEnvironmentVariable> display_;
    std::optional<ScopedEnvironmentVariable> platform_;
    std::optional<ScopedEnvironmentVariable> sessionBus_;
    std::optional<ScopedEnvironmentVariable> desktop_;
    bool ready_ = false;
};

} // namespace quillvoce::test
