#include "app/updates/ServiceRequest.h"

#include "app/runtime/HttpsRequest.h"
#include "app/updates/UpdateError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

namespace quillvoce::ServiceRequest {

namespace {

// The errors Qt reports for an HTTP answer with an error status, as opposed to failures to get an answer.
bool isStatusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace

ResultTask<Answer> get(QUrl address, QSslConfiguration tls, qsizetype maxBodyBytes, CancellationToken token,
                       std::chrono::milliseconds idleTimeout) {
    if (token.isCancelled()) {
        co_return cancelled;
    }
    if (!HttpsRequest::isHttps(address)) {
        co_return UpdateError::insecureAddress;
    }

    bool refused = false;
    bool tooLong = false;
    QByteArray body;
    const std::unique_ptr<QNetworkAccessManager, HttpsRequest::DeleteLater> network(
        new QNetworkAccessManager);
    network->setTransferTimeout(static_cast<int>(idleTimeout.count()));
    const std::unique_ptr<QNetworkReply, HttpsRequest::DeleteLater> reply(
        network->get(HttpsRequest::get(address, tls)));

    // The handlers touch locals declared before the reply, which outlive its connections.
    QNetworkReply* const transfer = reply.get();
    HttpsRequest::guardRedirects(transfer, [&refused] { refused = true; });
    const auto take = [transfer, &body, &tooLong, maxBodyBytes] {
        if (tooLong) {
            return;
        }
        body += transfer->readAll();
        if (body.size() > maxBodyBytes) {
            tooLong = true;
            body.clear();
            transfer->abort();
        }
    };
    QObject::connect(transfer, &QNetworkReply::readyRead, transfer, take);
    co_await HttpsRequest::finished(transfer, token);

    if (token.isCancelled()) {
        co_return cancelled;
    }
    if (refused) {
        co_return UpdateError::insecureAddress;
    }
    const std::optional<int> status = HttpsRequest::status(*transfer);
    if (tooLong && status) {
        co_return Answer{*status, std::nullopt};
    }
    // An error status is an answer; a transfer that broke off, even after the status, is not.
    if (!isStatusError(transfer->error())) {
        if (std::optional<Error> failure = HttpsRequest::failure(*transfer)) {
            co_return *failure;
        }
    }
    if (!status) {
        co_return UpdateError::badServerResponse;
    }
    take();
    co_return Answer{*status, tooLong ? std::nullopt : std::optional<QByteArray>(body)};
}

} // namespace quillvoce::ServiceRequest
