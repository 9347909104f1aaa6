#pragma once

#include "app/models/DigestAlgorithm.h"
#include "app/runtime/CancellationToken.h"
#include "app/runtime/ResultTask.h"

#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quillvoce {

// One HTTPS download of a file (a model, an update package) into a destination file; one instance serves
// one download.
//
// Only HTTPS is spoken: a plain-HTTP address, also as a redirect target, is never requested and fails
// as insecure. Only status 200 is accepted; another status, or an answer that is not HTTP, is a bad
// answer. How both read is the caller's (by default the model store's errors). The body is streamed into a
// hidden temporary file beside the destination and moved onto it when complete, so the destination never
// holds part of a transfer and a failed or cancelled transfer leaves nothing behind. No cache, cookies or
// credentials are used or kept. The body is hashed from the file while it is written, on a thread of its
// own, so that the digest of exactly the file's bytes is known moments after the last byte lands, without
// reading the whole file again.
//
// Progress is reported in whole percent of the expected size (the server's own length announcement is
// not used), capped at 100: the first received data always reports, later data only when the whole
// percent changes. The main thread drives the transfer; the platform's network thread does the I/O.
class DownloadProgress {
  public:
    // The failures of a transfer refused by this class, in the caller's words.
    struct Refusals {
        // For an answer other than status 200, given its status; none for an answer that is not HTTP.
        std::function<Error(std::optional<int> status)> badAnswer;
        // For an address or redirect target that is not HTTPS.
        Error insecure;
        // For a body longer than the expected size, which is cut off there: a server that never stops
        // sending cannot fill the disk.
        Error tooLong;
    };
    // ModelStoreError::http with the status, or ModelStoreError::invalidDownload.
    static Refusals modelRefusals();

    // `update` receives fractions 0.0 to 1.0 on the main thread. `tls` says which certificate
    // authorities are trusted (the system's by default). A transfer that exchanges no data for
    // `idleTimeout` fails, as an unresponsive server would otherwise keep it running for ever.
    DownloadProgress(std::int64_t expectedBytes, std::function<void(double)> update,
                     QSslConfiguration tls = QSslConfiguration::defaultConfiguration(),
                     std::chrono::milliseconds idleTimeout = std::chrono::seconds(60),
                     Refusals refusals = modelRefusals());
    DownloadProgress(const DownloadProgress&) = delete;
    DownloadProgress& operator=(const DownloadProgress&) = delete;

    // Fetches `address` into `destination`, replacing a file there, and answers the `algorithm` digest of
    // exactly the bytes written to it (lowercase hexadecimal); without an algorithm none is taken and the
    // answer is empty. Cancellation is honoured at any moment, also before the request exists. A transfer
    // failure carries the network library's text.
    ResultTask<QString> fetch(QUrl address, QString destination, std::optional<DigestAlgorithm> algorithm,
                              CancellationToken token);

  private:
    void record(std::int64_t totalBytesWritten);

    std::int64_t expectedBytes_;
    std::function<void(double)> update_;
    QSslConfiguration tls_;
    std::chrono::milliseconds idleTimeout_;
    Refusals refusals_;
    int lastPercent_ = -1;
};

} // namespace quillvoce
