#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <functional>

namespace quillvoce::portal {

// Where the desktop portal answers on the session bus.
inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// One call of a desktop portal method that answers later through a Request object (a dialog may be
// shown first). The answer is listened for before the call is made, on the object path the portal will
// use, so that a quick answer is never missed. Deletes itself once answered or failed.
class PortalRequest final : public QObject {
    Q_OBJECT

  public:
    // The portal's answer: 0 granted (with its results), 1 the user said no, 2 otherwise ended. A call
    // that failed outright answers 2 with no results.
    using Answer = std::function<void(uint code, const QVariantMap& results)>;

    // Calls `method` of `interface` on the desktop portal with `arguments` and then `options` (to which
    // the request's handle_token is added). The answer is dropped once `context` is gone.
    static void call(QDBusConnection bus, const QString& interface, const QString& method,
                     const QVariantList& arguments, QVariantMap options, QObject* context, Answer answer);

    // A fresh token for a request or a session: unique within this process.
    static QString newToken();

  private slots:
    void answered(uint code, const QVariantMap& results);

  private:
    PortalRequest(QDBusConnection bus, QString path, QObject* context, Answer answer);
    void finish(uint code, const QVariantMap& results);

    QDBusConnection bus_;
    QString path_;
    Answer answer_;
};

} // namespace quillvoce::portal
