// The time from the last byte of a model download landing to the model being installed, for a 512 MB
// body from the HTTPS test server on loopback: as installs run now (the digest taken while the bytes are
// written), and as they ran before (the finished file read back and hashed from disk, as a legacy file
// still is). Only that stretch is timed, not the transfer, in wall-clock time and in processor time.
#include "HttpsTestServer.h"
#include "TestLoop.h"
#include "app/models/Digest.h"
#include "app/models/DownloadProgress.h"
#include "app/models/ModelCatalog.h"
#include "app/models/ModelDownload.h"

#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

namespace quillvoce {
namespace {

constexpr qsizetype bodyBytes = qsizetype{512} << 20;
const WhisperModel model = WhisperModel::base;

// The server and a catalogue whose base model is a random 512 MB body, made once.
struct Setup {
    test::HttpsTestServer server;
    ModelCatalog catalog;
    QString error;

    Setup() {
        if (!server.start(error)) {
            return;
        }
        QByteArray body(bodyBytes, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(body.data()),
                                              body.size() / qsizetype{sizeof(quint32)});
        if (!server.addFile(QString::fromUtf8(fileName(model)), body)) {
            error = QStringLiteral("the server cannot serve the body");
            return;
        }
        const DigestAlgorithm algorithm = digestAlgorithm(model);
        Result<Digest> digest = Digest::start(algorithm);
        if (!digest.hasValue() ||
            !digest.value().add(body.constData(), static_cast<std::size_t>(body.size())).hasValue()) {
            error = QStringLiteral("cannot hash the body");
            return;
        }
        catalog = ModelCatalog::standard().replacing(
            model, {body.size(), algorithm, digest.value().finish().value()});
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

QUrl address() {
    return setup().server.url(QStringLiteral("static/") + QString::fromUtf8(fileName(model)));
}

// The former way: the transfer (no digest taken while it runs), then the finished file read back and hashed
// on a worker thread, then the rename into place.
ResultTask<void> installReadingBack(QString directory, std::function<void(double)> progress) {
    const QString staging = QDir(directory).filePath(QStringLiteral(".staging.partial"));
    DownloadProgress transfer(setup().catalog.check(model).expectedSize, progress,
                              setup().server.trustingTestCa());
    const Result<QString> fetched =
        co_await transfer.fetch(address(), staging, std::nullopt, CancellationToken());
    if (!fetched.hasValue()) {
        co_return fetched.failure<void>();
    }
    const QFuture<Result<void>> verification =
        QtConcurrent::run([staging] { return setup().catalog.verify(model, staging, {}); });
    if (const Result<void> verified = co_await verification; !verified.hasValue()) {
        co_return verified;
    }
    if (std::rename(
            QFile::encodeName(staging).constData(),
            QFile::encodeName(QDir(directory).filePath(QString::fromUtf8(fileName(model)))).constData()) !=
        0) {
        co_return Error::fromErrno(errno);
    }
    co_return Result<void>();
}

ResultTask<void> installStreaming(QString directory, std::function<void(double)> progress) {
    return ModelDownload::run({directory, model, setup().catalog, address(), QUuid::createUuid(),
                               setup().server.trustingTestCa(), std::move(progress)},
                              CancellationToken());
}

double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void lastByteToInstalled(benchmark::State& state,
                         ResultTask<void> (*install)(QString, std::function<void(double)>)) {
    if (!setup().error.isEmpty()) {
        state.SkipWithError(setup().error.toStdString().c_str());
        return;
    }
    double processorSeconds = 0;
    for (auto _ : state) {
        QTemporaryDir directory;
        QElapsedTimer sinceLastByte;
        double processorAtLastByte = 0;
        std::optional<Result<void>> outcome;
        test::TestLoop loop;
        install(directory.path(), [&sinceLastByte, &processorAtLastByte](double fraction) {
            if (fraction == 1.0) {
                sinceLastByte.start();
                processorAtLastByte = processSeconds();
            }
        }).then([&](Result<void> result) {
            outcome = std::move(result);
            loop.quit();
        });
        loop.run(600);
        if (!outcome || !outcome->hasValue() || !sinceLastByte.isValid()) {
            state.SkipWithError("the install failed");
            return;
        }
        state.SetIterationTime(static_cast<double>(sinceLastByte.nsecsElapsed()) / 1e9);
        processorSeconds += processSeconds() - processorAtLastByte;
    }
    // The same stretch in processor time of every thread of this process, which load from elsewhere
    // disturbs far less than the wall-clock time (the server is a process of its own and not counted).
    state.counters["processor_ms"] =
        benchmark::Counter(processorSeconds * 1000, benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(lastByteToInstalled, streamed, installStreaming)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(lastByteToInstalled, readBack, installReadingBack)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
} // namespace quillvoce
