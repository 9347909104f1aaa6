#pragma once

#include "app/runtime/CancellationToken.h"
#include "app/runtime/ResultTask.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QUrl>
#include <chrono>
#include <optional>

// A GET of a small answer from the web service (such as the release manifest), held in memory.
namespace quillvoce::ServiceRequest {

struct Answer {
    int status = 0;
    // None when the body would exceed the limit; the transfer stops there, since no answer this program
    // asks for is that long.
    std::optional<QByteArray> body;
};

// The server's answer, whatever its status. A failure to get one (no connection, a time-out, an address
// or redirect that is not HTTPS) is an error with the network library's text. Main thread.
ResultTask<Answer> get(QUrl address, QSslConfiguration tls, qsizetype maxBodyBytes, CancellationToken token,
                       std::chrono::milliseconds idleTimeout = std::chrono::seconds(60));

} // namespace quillvoce::ServiceRequest
