#include "app/models/ModelDownload.h"

#include "app/files/SafeFiles.h"
#include "app/models/DownloadProgress.h"
#include "app/runtime/PoolThread.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <unistd.h>

namespace quillvoce::ModelDownload {

namespace {

// Deletes the staging path when the download ends, however it ends; after the rename into place there
// is nothing left to delete.
struct StagingFile {
    QString path;
    explicit StagingFile(QString file) : path(std::move(file)) {}
    StagingFile(const StagingFile&) = delete;
    StagingFile& operator=(const StagingFile&) = delete;
    ~StagingFile() { ::unlink(QFile::encodeName(path).constData()); }
};

// Whether the legacy file is a complete, genuine copy of the model, now hard-linked at `staging`.
Result<bool> stageLegacyDownload(const ModelCatalog& catalog, WhisperModel model, const QString& legacy,
                                 const QString& staging, const CancellationToken& token) {
    if (!catalog.hasExpectedSize(model, legacy)) {
        return false;
    }
    if (::link(QFile::encodeName(legacy).constData(), QFile::encodeName(staging).constData()) != 0) {
        return false;
    }
    if (catalog.verify(model, staging, token).hasValue()) {
        return true;
    }
    if (::unlink(QFile::encodeName(staging).constData()) != 0) {
        return Error::fromErrno(errno);
    }
    if (token.isCancelled()) {
        return cancelled;
    }
    return false;
}

// Parameters by value: a coroutine must not hold references into its caller. The transfer hashes the
// bytes as it writes them, so the file is verified the moment the last byte lands.
ResultTask<void> download(Request request, QString staging, CancellationToken token) {
    const ModelFileCheck& check = request.catalog.check(request.model);
    DownloadProgress transfer(check.expectedSize, request.progress, request.tls);
    const Result<QString> digest = co_await transfer.fetch(request.address, staging, check.algorithm, token);
    if (!digest.hasValue()) {
        co_return digest.failure<void>();
    }
    co_return request.catalog.verifyWritten(request.model, staging, digest.value());
}

} // namespace

QString stagingFileName(const QUuid& id) {
    return QLatin1Char('.') + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".partial");
}

QString legacyFileName(WhisperModel model) {
    return QString::fromUtf8(fileName(model)) + QStringLiteral(".part");
}

ResultTask<void> run(Request request, CancellationToken token) {
    if (token.isCancelled()) {
        co_return cancelled;
    }
    if (const Result<void> made = SafeFiles::makeDirectories(request.directory); !made.hasValue()) {
        co_return made;
    }
    const QDir directory(request.directory);
    const StagingFile staging{directory.filePath(stagingFileName(request.id))};
    const QString legacy = directory.filePath(legacyFileName(request.model));
    const QString destination = directory.filePath(QString::fromUtf8(fileName(request.model)));

    // WORKAROUND(gcc12): the lambda is not a temporary inside co_await, where it would be destroyed twice.
    QCoro::Task<Result<bool>> adoption =
        PoolThread::run([catalog = request.catalog, model = request.model, legacy, path = staging.path,
                         token] { return stageLegacyDownload(catalog, model, legacy, path, token); });
    const Result<bool> adopted = co_await std::move(adoption);
    if (!adopted.hasValue()) {
        co_return adopted.failure<void>();
    }
    if (!adopted.value()) {
        const Result<void> downloaded = co_await download(request, staging.path, token);
        if (!downloaded.hasValue()) {
            co_return downloaded;
        }
    }

    if (token.isCancelled()) {
        co_return cancelled;
    }
    // The model is trusted on its size from now on, so it must be whole on the disk before it has its
    // name. WORKAROUND(gcc12): see download().
    QCoro::Task<Result<void>> placing = PoolThread::run(
        [from = staging.path, destination] { return SafeFiles::renameDurably(from, destination); });
    if (const Result<void> placed = co_await std::move(placing); !placed.hasValue()) {
        co_return placed;
    }
    if (adopted.value()) {
        ::unlink(QFile::encodeName(legacy).constData());
    }
    co_return Result<void>();
}

} // namespace quillvoce::ModelDownload
