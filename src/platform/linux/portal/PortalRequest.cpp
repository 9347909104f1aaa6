/*
 * Makes a portal call and delivers its outcome to a callback at most once. call derives the
 * request's object path from the token and the bus name, subscribes to Response there and then
 * sends the message. The signal and a failed call both end in finish, which unsubscribes,
 * schedules deletion and runs the callback.
 */
#include "platform/linux/portal/PortalRequest.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <atomic>

namespace quillvoce::portal {

namespace {
constexpr uint otherwiseEnded = 2;
} // namespace

QString PortalRequest::newToken() {
    // Atomic, so that calls from different threads still get different numbers; the first token is
    // quillvoce1.
    static std::atomic<unsigned> next{0};
    return QStringLiteral("quillvoce%1").arg(++next);
}

void PortalRequest::call(QDBusConnection bus, const QString& interface, const QString& method,
                         const QVariantList& arguments, QVariantMap options, QObject* context,
                         Answer answer) {
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    // The portal names the request after the caller's unique bus name, without its colon and with
    // underscores for dots.
    QString sender = bus.baseService().mid(1);
    // A unique name of :1.42 has become 1.42 by now and ends up as 1_42.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    auto* request = new PortalRequest(
        bus, QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token), context,
        std::move(answer));
    bus.connect(portalService, request->path_, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), request, SLOT(answered(uint, QVariantMap)));

    QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, interface, method);
    message.setArguments(arguments + QVariantList{options});
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        // A successful reply only says that the request was taken; its outcome comes with the
        // Response signal.
        if (done->isError()) {
            request->finish(otherwiseEnded, {});
        }
    });
}

PortalRequest::PortalRequest(QDBusConnection bus, QString path, QObject* context, Answer answer)
    : QObject(context), bus_(std::move(bus)), path_(std::move(path)), answer_(std::move(answer)) {}

void PortalRequest::answered(uint code, const QVariantMap& results) {
    finish(code, results);
}

void PortalRequest::finish(uint code, const QVariantMap& results) {
    // An empty answer_ marks a finished request, which lives on until the event loop deletes it
    // and could be reached again.
    if (!answer_) {
        return;
    }
    bus_.disconnect(portalService, path_, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), this, SLOT(answered(uint, QVariantMap)));
    // Moved to a local, so the callback outlives this object even if it destroys the context, and
    // with it the request, while running.
    const Answer answer = std::exchange(answer_, nullptr);
    deleteLater();
    answer(code, results);
}

} // namespace quillvoce::portal
