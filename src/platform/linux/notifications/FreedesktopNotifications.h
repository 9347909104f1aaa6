#pragma once

#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>

namespace quillvoce {

// Notifications through the desktop's notification server (org.freedesktop.Notifications on the session
// bus). Calls never wait for the server: an answer that comes after a newer notification was asked for
// only closes what it opened, so that one notification at most stays on screen.
class FreedesktopNotifications final : public QObject, public DesktopNotifications {
    Q_OBJECT

  public:
    // `applicationName`, `desktopEntry` and `icon` are how the server names and pictures the program.
    FreedesktopNotifications(QDBusConnection bus, QString applicationName, QString desktopEntry,
                             QString icon);

    bool available() override;
    void show(const std::string& text, const std::optional<std::string>& action) override;
    void close() override;

  private slots:
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

  private:
    // The server's number for the notification of `request`.
    void answered(std::uint64_t request, uint id);
    void closeOnServer(uint id);

    QDBusConnection bus_;
    QString applicationName_;
    QString desktopEntry_;
    QString icon_;
    // The server's number of the notification on screen (a replacement keeps it); 0 while none is.
    uint shown_ = 0;
    // The latest request: its serial, the number it asked to replace, and whether it was closed since.
    std::uint64_t latest_ = 0;
    uint latestReplaces_ = 0;
    bool latestClosed_ = false;
};

} // namespace quillvoce
