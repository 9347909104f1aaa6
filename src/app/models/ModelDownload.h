#pragma once

#include "app/models/ModelCatalog.h"
#include "app/models/WhisperModel.h"
#include "app/runtime/CancellationToken.h"
#include "app/runtime/ResultTask.h"

#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>

// The work of one model install: adopt a complete legacy download or fetch the model into a hidden
// staging file, verify it, and rename it into place. The models directory only ever holds whole,
// verified models under their own names; the staging file is removed on every way out (cancellation
// included), and a legacy file survives a failed adoption.
namespace quillvoce::ModelDownload {

struct Request {
    QString directory;
    WhisperModel model;
    ModelCatalog catalog;
    QUrl address;
    QUuid id;
    QSslConfiguration tls;
    // Transfer progress, 0.0 to 1.0, on the main thread.
    std::function<void(double)> progress;
};

// "." + the UUID in upper-case text + ".partial".
QString stagingFileName(const QUuid& id);

// "ggml-small.bin.part" for small: what an earlier version left of an interrupted download.
QString legacyFileName(WhisperModel model);

// A main-thread coroutine. A download is verified as it is written; a legacy file is read and verified
// on a worker thread.
ResultTask<void> run(Request request, CancellationToken token);

// What runs one install: run(), or a stand-in of a test.
using Work = std::function<ResultTask<void>(Request request, CancellationToken token)>;

} // namespace quillvoce::ModelDownload
