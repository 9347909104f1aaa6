#include "platform/linux/notifications/FreedesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

namespace quillvoce {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The key of the one button; servers show its label, never the key. A click on the notification itself
// (the "default" action, which servers show as no button) does the same: some servers show no buttons.
const QString actionKey = QStringLiteral("quillvoce-action");
const QString clickKey = QStringLiteral("default");
// Urgency "normal": shown like any application's, neither hidden nor kept on screen.
constexpr unsigned char normalUrgency = 1;
// Never expire on the server's own clock: the program closes each one when its time is up.
constexpr int noExpiry = 0;

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString applicationName,
                                                   QString desktopEntry, QString icon)
    : bus_(std::move(bus)), applicationName_(std::move(applicationName)),
      desktopEntry_(std::move(desktopEntry)), icon_(std::move(icon)) {
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
}

bool FreedesktopNotifications::available() {
    QDBusConnectionInterface* const names = bus_.interface();
    if (names == nullptr) {
        return false;
    }
    if (names->isServiceRegistered(service).value()) {
        return true;
    }
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

void FreedesktopNotifications::show(const std::string& text, const std::optional<std::string>& action) {
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QStringList actions;
    if (action) {
        actions << clickKey << QString::fromStdString(*action) << actionKey
                << QString::fromStdString(*action);
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(normalUrgency));
    notify << applicationName_ << shown_ << icon_ << QString::fromStdString(text) << QString() << actions
           << hints << noExpiry;
    const std::uint64_t request = ++latest_;
    latestReplaces_ = shown_;
    latestClosed_ = false;
    auto* const watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    answered(request, reply.arguments().constFirst().toUInt());
                }
            });
}

void FreedesktopNotifications::answered(std::uint64_t request, uint id) {
    if (request != latest_) {
        // A newer one is on its way. It replaces this one only where it named it.
        if (id != latestReplaces_) {
            closeOnServer(id);
        }
        return;
    }
    if (latestClosed_) {
        closeOnServer(id);
        return;
    }
    shown_ = id;
}

void FreedesktopNotifications::close() {
    latestClosed_ = true;
    if (shown_ != 0) {
        closeOnServer(shown_);
        shown_ = 0;
    }
}

void FreedesktopNotifications::closeOnServer(uint id) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"));
    message << id;
    bus_.asyncCall(message);
}

void FreedesktopNotifications::actionInvoked(uint id, const QString& key) {
    if (id != 0 && id == shown_ && (key == actionKey || key == clickKey)) {
        onAction();
    }
}

void FreedesktopNotifications::notificationClosed(uint id, uint) {
    if (id == shown_) {
        shown_ = 0;
    }
}

} // namespace quillvoce
