/*
 * Builds GET requests that bypass cache, cookies and stored logins, and reads how their replies
 * ended. The caller sends what get returns, connects guardRedirects to the reply before the event
 * loop runs again, awaits finished, then asks status and failure. Refusals and cancellations are
 * not recorded here, so the caller must rule them out before using failure.
 */
#include "app/runtime/HttpsRequest.h"

#include <QCoroSignal>
#include <QNetworkReply>

namespace quillvoce::HttpsRequest {

namespace {

// Qt reports its own idle timeout as an abort ("Operation canceled"), which would mislead; this is how
// platforms word it.
const QString timedOut = QStringLiteral("The request timed out.");

} // namespace

bool isHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https");
}

QNetworkRequest get(const QUrl& address, const QSslConfiguration& tls) {
    QNetworkRequest request(address);
    request.setSslConfiguration(tls);
    // Each redirect now pauses until redirectAllowed is emitted, so a reply without guardRedirects
    // would get stuck at its first redirect.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

void guardRedirects(QNetworkReply* reply, std::function<void()> onRefused) {
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, onRefused = std::move(onRefused)](const QUrl& target) {
                         if (isHttps(target)) {
                             emit reply->redirectAllowed();
                             return;
                         }
                         // Runs first because abort emits finished before it returns, and whoever
                         // waits on the reply must by then know of the refusal.
                         onRefused();
                         reply->abort();
                     });
}

QCoro::Task<> finished(QNetworkReply* reply, CancellationToken token) {
    // A queued call dies with the reply, should the reply go first.
    const CancellationRegistration stop = token.onCancel(
        [reply] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); });
    // The finished signal comes only once, so waiting for it on a reply that has already ended
    // would never resume.
    if (!reply->isFinished()) {
        co_await qCoro(reply, &QNetworkReply::finished);
    }
}

std::optional<int> status(const QNetworkReply& reply) {
    const QVariant code = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid()) {
        return std::nullopt;
    }
    return code.toInt();
}

std::optional<Error> failure(const QNetworkReply& reply) {
    // Must come before the general check, which would match this code too and pass on Qt's own
    // text.
    if (reply.error() == QNetworkReply::OperationCanceledError) {
        return Error(ErrorDomain::network, QNetworkReply::TimeoutError, timedOut);
    }
    if (reply.error() != QNetworkReply::NoError) {
        return Error(ErrorDomain::network, reply.error(), reply.errorString());
    }
    return std::nullopt;
}

} // namespace quillvoce::HttpsRequest
