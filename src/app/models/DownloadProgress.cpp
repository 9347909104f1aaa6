#include "app/models/DownloadProgress.h"

#include "app/models/ModelStoreError.h"
#include "app/models/TrailingDigest.h"
#include "app/runtime/HttpsRequest.h"

#include <QCoroFuture>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

} // namespace

DownloadProgress::Refusals DownloadProgress::modelRefusals() {
    return {[](std::optional<int> status) {
                return status ? httpError(*status) : ModelStoreError::invalidDownload;
            },
            ModelStoreError::invalidDownload, ModelStoreError::invalidDownload};
}

DownloadProgress::DownloadProgress(std::int64_t expectedBytes, std::function<void(double)> update,
                                   QSslConfiguration tls, std::chrono::milliseconds idleTimeout,
                                   Refusals refusals)
    : expectedBytes_(expectedBytes), update_(std::move(update)), tls_(std::move(tls)),
      idleTimeout_(idleTimeout), refusals_(std::move(refusals)) {}

void DownloadProgress::record(std::int64_t totalBytesWritten) {
    const int percent = wholePercent(totalBytesWritten, expectedBytes_);
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    update_(static_cast<double>(percent) / 100.0);
}

ResultTask<QString> DownloadProgress::fetch(QUrl address, QString destination,
                                            std::optional<DigestAlgorithm> algorithm,
                                            CancellationToken token) {
    if (token.isCancelled()) {
        co_return cancelled;
    }
    if (!HttpsRequest::isHttps(address)) {
        co_return refusals_.insecure;
    }

    // Beside the destination, so that the finished file is renamed, never copied; removed unless moved.
    QTemporaryFile body(destination + QStringLiteral(".XXXXXX"));
    if (!body.open()) {
        co_return Error(ErrorDomain::system, body.error(), body.errorString());
    }
    // Hashes the body from the file as it grows, on a thread of its own.
    std::optional<TrailingDigest> digest;
    if (algorithm) {
        digest.emplace(*algorithm, body.handle());
    }

    std::optional<Error> refusal;
    std::int64_t written = 0;
    const std::unique_ptr<QNetworkAccessManager, HttpsRequest::DeleteLater> network(
        new QNetworkAccessManager);
    network->setTransferTimeout(static_cast<int>(idleTimeout_.count()));
    const std::unique_ptr<QNetworkReply, HttpsRequest::DeleteLater> reply(
        network->get(HttpsRequest::get(address, tls_)));
    reply->setReadBufferSize(readBufferBytes);

    // The handlers touch locals declared before the reply, which outlive its connections.
    QNetworkReply* const transfer = reply.get();
    HttpsRequest::guardRedirects(transfer, [this, &refusal] { refusal = refusals_.insecure; });
    QObject::connect(transfer, &QNetworkReply::readyRead, transfer,
                     [this, transfer, &body, &digest, &refusal, &written, token] {
                         const QByteArray chunk = transfer->readAll();
                         // Only the body of a 200 response is the file; error pages and redirect bodies are
                         // dropped, and so is what still arrives between a cancellation and the abort it
                         // causes.
                         if (HttpsRequest::status(*transfer) != 200 || refusal || token.isCancelled()) {
                             return;
                         }
                         if (written + chunk.size() > expectedBytes_) {
                             refusal = refusals_.tooLong;
                             transfer->abort();
                             return;
                         }
                         if (body.write(chunk) != chunk.size() || !body.flush()) {
                             refusal = Error(ErrorDomain::system, body.error(), body.errorString());
                             transfer->abort();
                             return;
                         }
                         written += chunk.size();
                         if (digest) {
                             digest->written(written);
                         }
                         record(written);
                     });
    co_await HttpsRequest::finished(transfer, token);

    if (token.isCancelled()) {
        co_return cancelled;
    }
    if (refusal) {
        co_return *refusal;
    }
    const std::optional<int> status = HttpsRequest::status(*transfer);
    if (status && *status != 200) {
        co_return refusals_.badAnswer(status);
    }
    if (std::optional<Error> failure = HttpsRequest::failure(*transfer)) {
        co_return *failure;
    }
    if (!status) {
        co_return refusals_.badAnswer(std::nullopt);
    }
    if (!body.flush()) {
        co_return Error(ErrorDomain::system, body.error(), body.errorString());
    }
    Result<QString> bodyDigest = QString();
    if (digest) {
        // WORKAROUND(gcc12): the future is not a temporary inside co_await, where it would be destroyed
        // twice.
        const QFuture<Result<QString>> hashed = digest->finish(written);
        bodyDigest = co_await hashed;
        if (!bodyDigest.hasValue()) {
            co_return bodyDigest;
        }
    }
    if (std::rename(QFile::encodeName(body.fileName()).constData(),
                    QFile::encodeName(destination).constData()) != 0) {
        co_return Error::fromErrno(errno);
    }
    body.setAutoRemove(false);
    co_return bodyDigest;
}

} // namespace quillvoce
