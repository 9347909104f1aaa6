#include "app/control/RemoteControlClient.h"

#include "app/control/RemoteControl.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace quillvoce {

namespace {
constexpr int callTimeoutMs = 5000;
} // namespace

RemoteControlClient::RemoteControlClient(QDBusConnection bus) : bus_(std::move(bus)) {}

bool RemoteControlClient::isRunning() const {
    return bus_.isConnected() && bus_.interface()->isServiceRegistered(RemoteControl::serviceName).value();
}

std::optional<QString> RemoteControlClient::call(const QString& method) const {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    const QDBusMessage message = QDBusMessage::createMethodCall(
        RemoteControl::serviceName, RemoteControl::objectPath, RemoteControl::interfaceName, method);
    const QDBusMessage reply = bus_.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return std::nullopt;
    }
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
}

} // namespace quillvoce
