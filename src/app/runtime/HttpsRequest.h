#pragma once

#include "app/runtime/CancellationToken.h"
#include "app/runtime/Error.h"

#include <QCoroTask>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkReply;

// The rules every request of the program to a server follows (model and update downloads, update
// checks): HTTPS only, also for each redirect target; no cache, cookies or stored credentials.
namespace quillvoce::HttpsRequest {

bool isHttps(const QUrl& url);

// A GET of `address` that trusts the certificate authorities of `tls`. Its redirects wait for
// guardRedirects.
QNetworkRequest get(const QUrl& address, const QSslConfiguration& tls);

// Lets `reply` follow a redirect to an HTTPS address; any other target aborts it after `onRefused` ran.
void guardRedirects(QNetworkReply* reply, std::function<void()> onRefused);

// Waits until `reply` has finished. Cancelling `token`, from any thread, aborts it (on the reply's thread, at
// the event loop's next turn), which finishes it.
QCoro::Task<> finished(QNetworkReply* reply, CancellationToken token);

// The HTTP status of the answer; none before one arrived or when the answer is not HTTP.
std::optional<int> status(const QNetworkReply& reply);

// The failure of a finished transfer that was neither cancelled nor refused, with the network library's
// text; an abort is then the manager's idle timeout. None when the transfer succeeded.
std::optional<Error> failure(const QNetworkReply& reply);

// Deletes network objects at the event loop's next turn: a transfer's end is seen from inside the reply's
// own finished signal, where deleting the reply (or its manager) at once is not allowed.
struct DeleteLater {
    void operator()(QObject* object) const {
        object->disconnect();
        object->deleteLater();
    }
};

} // namespace quillvoce::HttpsRequest
