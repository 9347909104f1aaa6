#include "app/models/DownloadProgress.h"

#include "app/models/ModelStoreError.h"
#include "app/models/TrailingDigest.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

namespace quillvoce {

namespace {

// The network thread stops reading from the socket while this much is waiting for the main thread, so a
// busy main thread never makes the body pile up in memory.
constexpr qint64 readBufferBytes = 1 << 20;

// Qt reports its own idle timeout as an abort ("Operation canceled"), which would mislead; this is how
// platforms word it.
const QString timedOut = QStringLiteral("The request timed out.");

bool isHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https");
}

QNetworkRequest requestFor(const QUrl& address, const QSslConfiguration& tls) {
    QNetworkRequest request(address);
    request.setSslConfiguration(tls);
    // Each redirect target is checked before it is requested (see the redirected handler).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

// Whole percent of `expected` (truncated), capped at 100.
int wholePercent(std::int64_t written, std::int64_t expected) {
    if (expected <= 0 || written >= expected) {
        return 100;
    }
    if (written <= std::numeric_limits<std::int64_t>::max() / 100) {
        return static_cast<int>(written * 100 / expected);
    }
    // Beyond 92 PB the product would overflow; dividing first is exact enough there.
    return static_cast<int>(std::min<std::int64_t>(written / (expected / 100), 99));
}

// The network objects are deleted at the event loop's next turn: the transfer's end is seen from inside
// the reply's own finished signal, where deleting the reply (or its manager) at once is not allowed.
struct DeleteLater {
    void operator()(QObject* object) const {
        object->disconnect();
        object->deleteLater();
    }
};

std::optional<int> statusOf(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return std::nullopt;
    }
    return status.toInt();
}

} // namespace

DownloadProgress::DownloadProgress(std::int64_t expectedBytes, std::function<void(double)> update,
                                   QSslConfiguration tls, std::chrono::milliseconds idleTimeout)
    : expectedBytes_(expectedBytes), update_(std::move(update)), tls_(std::move(tls)),
      idleTimeout_(idleTimeout) {}

void DownloadProgress::record(std::int64_t totalBytesWritten) {
    const int percent = wholePercent(totalBytesWritten, expectedBytes_);
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    update_(static_cast<double>(percent) / 100.0);
}

ResultTask<QString> DownloadProgress::fetch(QUrl address, QString destination, DigestAlgorithm algorithm,
                                            CancellationToken token) {
    if (token.isCancelled()) {
        co_return cancelled;
    }
    if (!isHttps(address)) {
        co_return ModelStoreError::invalidDownload;
    }

    // Beside the destination, so that the finished file is renamed, never copied; removed unless moved.
    QTemporaryFile body(destination + QStringLiteral(".XXXXXX"));
    if (!body.open()) {
        co_return Error(ErrorDomain::system, body.error(), body.errorString());
    }
    // Hashes the body from the file as it grows, on a thread of its own.
    TrailingDigest digest(algorithm, body.handle());

    std::optional<Error> refusal;
    std::int64_t written = 0;
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> network(new QNetworkAccessManager);
    network->setTransferTimeout(static_cast<int>(idleTimeout_.count()));
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(network->get(requestFor(address, tls_)));
    reply->setReadBufferSize(readBufferBytes);

    // The handlers touch locals declared before the reply, which outlive its connections.
    QNetworkReply* const transfer = reply.get();
    QObject::connect(transfer, &QNetworkReply::redirected, transfer,
                     [transfer, &refusal](const QUrl& target) {
                         if (isHttps(target)) {
                             emit transfer->redirectAllowed();
                             return;
                         }
                         refusal = Error(ModelStoreError::invalidDownload);
                         transfer->abort();
                     });
    QObject::connect(transfer, &QNetworkReply::readyRead, transfer,
                     [this, transfer, &body, &digest, &refusal, &written, token] {
                         const QByteArray chunk = transfer->readAll();
                         // Only the body of a 200 response is the file; error pages and redirect bodies are
                         // dropped, and so is what still arrives between a cancellation and the abort it
                         // causes.
                         if (statusOf(*transfer) != 200 || refusal || token.isCancelled()) {
                             return;
                         }
                         if (body.write(chunk) != chunk.size() || !body.flush()) {
                             refusal = Error(ErrorDomain::system, body.error(), body.errorString());
                             transfer->abort();
                             return;
                         }
                         written += chunk.size();
                         digest.written(written);
                         record(written);
                     });
    // Cancellation may come from any thread and from inside the canceller's call: abort on this thread,
    // at the event loop's next turn. A queued call dies with the reply, should the reply go first.
    const CancellationRegistration stop = token.onCancel(
        [transfer] { QMetaObject::invokeMethod(transfer, &QNetworkReply::abort, Qt::QueuedConnection); });

    if (!transfer->isFinished()) {
        co_await qCoro(transfer, &QNetworkReply::finished);
    }

    if (token.isCancelled()) {
        co_return cancelled;
    }
    if (refusal) {
        co_return *refusal;
    }
    const std::optional<int> status = statusOf(*transfer);
    if (status && *status != 200) {
        co_return httpError(*status);
    }
    // Not cancelled and not refused, so an abort can only be the idle timeout's.
    if (transfer->error() == QNetworkReply::OperationCanceledError) {
        co_return Error(ErrorDomain::network, QNetworkReply::TimeoutError, timedOut);
    }
    if (transfer->error() != QNetworkReply::NoError) {
        co_return Error(ErrorDomain::network, transfer->error(), transfer->errorString());
    }
    if (!status) {
        co_return ModelStoreError::invalidDownload;
    }
    if (!body.flush()) {
        co_return Error(ErrorDomain::system, body.error(), body.errorString());
    }
    // WORKAROUND(gcc12): the future is not a temporary inside co_await, where it would be destroyed twice.
    const QFuture<Result<QString>> hashed = digest.finish(written);
    const Result<QString> bodyDigest = co_await hashed;
    if (!bodyDigest.hasValue()) {
        co_return bodyDigest;
    }
    if (std::rename(QFile::encodeName(body.fileName()).constData(),
                    QFile::encodeName(destination).constData()) != 0) {
        co_return Error::fromErrno(errno);
    }
    body.setAutoRemove(false);
    co_return bodyDigest;
}

} // namespace quillvoce
