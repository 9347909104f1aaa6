#include "ProcessWatch.h"
#include "QtPrinters.h"
#include "ResultOf.h"
#include "ScopedEnvironmentVariable.h"
#include "app/recognition/GraphicsDevice.h"
#include "app/recognition/TranscriptionError.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/runtime/CancellationSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using test::resultOf;
using test::ProcessWatch::childrenOfThisProcess;

// The bundled recogniser itself, with the stub model: it loads, runs over the recording and writes an
// empty text, which exercises the whole command line, the output file and the exit status.
class WhisperCLIRealTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(QStringLiteral(QUILLVOCE_WHISPER_CLI)).isExecutable())
            << "whisper-cli is missing: run scripts/setup and build the quillvoce_whisper_cli target";
        ASSERT_TRUE(QFile::exists(stubModel)) << stubModel.toStdString();
        ASSERT_TRUE(QFile::exists(recording)) << recording.toStdString();
    }

    ResultTask<QString> transcribe(const QString& model, const QStringList& vocabulary,
                                   CancellationToken token = {}) {
        return engine.transcribe(recording, workDir, model, RecognitionLanguage::english, vocabulary, token);
    }

    const QString fixtures = QStringLiteral(QUILLVOCE_SOURCE_DIR "/../shared/fixtures");
    const QString stubModel = fixtures + QStringLiteral("/for-tests-ggml-tiny.bin");
    // 11 s: the command line gets "-ac" "1024".
    const QString recording = fixtures + QStringLiteral("/jfk.wav");
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/Sitzung für Tests XXXXXX")};
    QString workDir = dir.path();
    QStringList logLines;
    WhisperCLIEngine engine{QStringLiteral(QUILLVOCE_WHISPER_CLI), WhisperCLIEngine::defaultProcessorCount(),
                            [this](const QString& line) { logLines << line; }};
};

TEST_F(WhisperCLIRealTest, StubModelRunsToAnEmptyText) {
    const QString planted = workDir + QStringLiteral("/planted");
    const QStringList vocabulary{QStringLiteral("Zürich"), QStringLiteral("$(touch '%1')").arg(planted),
                                 QStringLiteral("-ng")};
    const std::optional<Result<QString>> result = resultOf(transcribe(stubModel, vocabulary), 300);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->hasValue()) << (result->isError() ? result->error().description.toStdString()
                                                          : "cancelled");
    EXPECT_EQ(result->value(), QString());
    EXPECT_TRUE(QFile::exists(workDir + QStringLiteral("/out.txt"))) << "the recogniser wrote no text file";
    EXPECT_FALSE(QFile::exists(planted));
    EXPECT_FALSE(engine.gpuFailed());
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(WhisperCLIRealTest, MissingModelFailsWithTheLastDiagnosticLineAfterTheProcessorRetry) {
    const std::optional<Result<QString>> result =
        resultOf(transcribe(workDir + QStringLiteral("/missing.bin"), {}));
    ASSERT_TRUE(result && result->isError());
    EXPECT_TRUE(result->error().is(TranscriptionError::failed));
    EXPECT_EQ(result->error().description,
              QStringLiteral("Transcription failed: error: failed to initialize whisper context"));
    EXPECT_TRUE(engine.gpuFailed());
    EXPECT_EQ(logLines, QStringList{QStringLiteral(
                            "Quillvoce: Vulkan transcription failed (Transcription failed: error: "
                            "failed to initialize whisper context). Using the CPU.")});
}

// The Vulkan devices as the bundled lister prints them.
QString deviceListing() {
    QProcess lister;
    lister.start(QFileInfo(QStringLiteral(QUILLVOCE_WHISPER_CLI)).path() +
                 QStringLiteral("/quillvoce-graphics-devices"));
    lister.waitForFinished(60'000);
    return QString::fromUtf8(lister.readAllStandardOutput());
}

// The number of Mesa's software device (llvmpipe), which every machine with Mesa's Vulkan drivers has.
std::optional<QString> softwareDevice() {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d+)\tcpu\tllvmpipe"), QRegularExpression::MultilineOption)
            .match(deviceListing());
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

// What the last run wrote to its standard error.
QString diagnosticsIn(const QString& workDir) {
    QFile file(workDir + QStringLiteral("/stderr.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST_F(WhisperCLIRealTest, WithOnlyTheSoftwareDeviceRecognitionRunsOnTheProcessor) {
    ASSERT_TRUE(softwareDevice()) << "Mesa's software Vulkan device is missing: "
                                  << deviceListing().toStdString();
    if (deviceListing().contains(QRegularExpression(QStringLiteral("\t(discrete|integrated)\t")))) {
        GTEST_SKIP() << "this machine has a graphics processor";
    }
    EXPECT_EQ(QCoro::waitFor(engine.recognitionDevice({})), std::nullopt);
    const std::optional<Result<QString>> result = resultOf(transcribe(stubModel, {}), 300);
    ASSERT_TRUE(result && result->hasValue());
    // The Vulkan backend was not even loaded.
    EXPECT_FALSE(diagnosticsIn(workDir).contains(QLatin1String("ggml_vulkan")))
        << diagnosticsIn(workDir).toStdString();
    EXPECT_TRUE(logLines.isEmpty());
}

// A whole recognition through the Vulkan backend on Mesa's software device, named as a user would name a
// device, gives the processor's text.
TEST_F(WhisperCLIRealTest, OnTheDeviceTheUserNamedTheWholeRecognitionRunsThroughVulkan) {
    const std::optional<QString> device = softwareDevice();
    ASSERT_TRUE(device) << "Mesa's software Vulkan device is missing";
    QString onTheProcessor;
    {
        const test::ScopedEnvironmentVariable none("GGML_VK_VISIBLE_DEVICES", "");
        WhisperCLIEngine processorEngine{QStringLiteral(QUILLVOCE_WHISPER_CLI)};
        const std::optional<Result<QString>> result = resultOf(
            processorEngine.transcribe(recording, workDir, stubModel, RecognitionLanguage::english, {}, {}),
            300);
        ASSERT_TRUE(result && result->hasValue());
        ASSERT_FALSE(diagnosticsIn(workDir).contains(QLatin1String("ggml_vulkan")));
        onTheProcessor = result->value();
    }

    const test::ScopedEnvironmentVariable named("GGML_VK_VISIBLE_DEVICES", device->toStdString());
    // The recogniser's own timings of each graph it computes on a Vulkan device: the proof that the
    // recognition ran there and not on the processor beside it.
    const test::ScopedEnvironmentVariable timings("GGML_VK_PERF_LOGGER", "1");
    const std::optional<GraphicsDevice> chosen = QCoro::waitFor(engine.recognitionDevice({}));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->name.startsWith(QLatin1String("llvmpipe"))) << chosen->name.toStdString();
    const std::optional<Result<QString>> result = resultOf(transcribe(stubModel, {}), 300);
    ASSERT_TRUE(result && result->hasValue())
        << (result && result->isError() ? result->error().description.toStdString() : "cancelled");
    const QString diagnostics = diagnosticsIn(workDir);
    EXPECT_TRUE(diagnostics.contains(QLatin1String("loaded Vulkan backend"))) << diagnostics.toStdString();
    EXPECT_TRUE(diagnostics.contains(QLatin1String("Vulkan Timings:"))) << diagnostics.toStdString();
    EXPECT_EQ(result->value(), onTheProcessor);
    EXPECT_FALSE(engine.gpuFailed());
    EXPECT_TRUE(logLines.isEmpty());
}

// A device the recogniser cannot use: one whose buffers may hold no more than 4 kB, as the recogniser's
// own variable makes it. The run crashes while loading the model onto it.
TEST_F(WhisperCLIRealTest, AVulkanRunThatFailsFallsBackOnceAndTheNextOneStaysOnTheProcessor) {
    const std::optional<QString> device = softwareDevice();
    ASSERT_TRUE(device) << "Mesa's software Vulkan device is missing";
    const test::ScopedEnvironmentVariable named("GGML_VK_VISIBLE_DEVICES", device->toStdString());
    const test::ScopedEnvironmentVariable tiny("GGML_VK_FORCE_MAX_BUFFER_SIZE", "4096");
    const auto readDiagnostics = [this] { return diagnosticsIn(workDir); };

    const std::optional<Result<QString>> first = resultOf(transcribe(stubModel, {}), 300);
    ASSERT_TRUE(first && first->hasValue())
        << (first && first->isError() ? first->error().description.toStdString() : "cancelled");
    EXPECT_TRUE(engine.gpuFailed());
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines[0].startsWith(
        QLatin1String("Quillvoce: Vulkan transcription failed (Transcription failed: ")))
        << logLines[0].toStdString();
    EXPECT_TRUE(logLines[0].endsWith(QLatin1String("). Using the CPU."))) << logLines[0].toStdString();
    // The retry never loaded the backend.
    EXPECT_FALSE(readDiagnostics().contains(QLatin1String("ggml_vulkan"))) << readDiagnostics().toStdString();

    const std::optional<Result<QString>> next = resultOf(transcribe(stubModel, {}), 300);
    ASSERT_TRUE(next && next->hasValue());
    EXPECT_FALSE(readDiagnostics().contains(QLatin1String("ggml_vulkan"))) << readDiagnostics().toStdString();
    EXPECT_EQ(logLines.size(), 1);
    EXPECT_EQ(QCoro::waitFor(engine.recognitionDevice({})), std::nullopt);
}

// whisper-cli loads every library named like one of its processor variants that it finds in its working
// directory. The engine runs it in the dictation's own directory, so a library lying where Quillvoce was
// started (a downloads folder, an unpacked archive) is never loaded; the direct run shows that it would be.
TEST_F(WhisperCLIRealTest, LibrariesWhereQuillvoceWasStartedAreNeverLoaded) {
    QTemporaryDir startedIn;
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(QUILLVOCE_PLANTED_VARIANT),
                    startedIn.filePath(QFileInfo(QStringLiteral(QUILLVOCE_PLANTED_VARIANT)).fileName())));
    QTemporaryDir marks;
    const QString loaded = marks.filePath(QStringLiteral("loaded"));
    const test::ScopedEnvironmentVariable mark("QUILLVOCE_PLANTED_MARK",
                                               QFile::encodeName(loaded).toStdString());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(startedIn.path()));
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });

    QProcess direct;
    direct.setStandardOutputFile(QProcess::nullDevice());
    direct.setStandardErrorFile(QProcess::nullDevice());
    direct.start(QStringLiteral(QUILLVOCE_WHISPER_CLI), {QStringLiteral("--help")});
    ASSERT_TRUE(direct.waitForFinished(60'000));
    ASSERT_TRUE(QFile::exists(loaded)) << "the planted library would not have been loaded anyway";
    ASSERT_TRUE(QFile::remove(loaded));

    const std::optional<Result<QString>> result = resultOf(transcribe(stubModel, {}), 300);
    ASSERT_TRUE(result && result->hasValue());
    EXPECT_FALSE(QFile::exists(loaded));
}

// Cancelled once it has started working (its first diagnostic line), and at once after the launch.
TEST_F(WhisperCLIRealTest, CancellingLeavesNoProcessBehind) {
    // Listed beforehand, as the application does at start-up, so that the recogniser starts at once.
    QCoro::waitFor(engine.recognitionDevice({}));
    for (const bool waitForWork : {true, false}) {
        SCOPED_TRACE(waitForWork ? "while working" : "right after the launch");
        CancellationSource source;
        ResultTask<QString> task = transcribe(stubModel, {}, source.token());
        const QString diagnostics = workDir + QStringLiteral("/stderr.txt");
        QFileSystemWatcher watcher({diagnostics});
        const auto cancelOnceWorking = [&] {
            if (QFileInfo(diagnostics).size() > 0) {
                source.cancel();
            }
        };
        if (waitForWork) {
            QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, cancelOnceWorking);
            cancelOnceWorking();
        } else {
            source.cancel();
        }
        const std::optional<Result<QString>> result = resultOf(std::move(task), 300);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->isCancelled());
        EXPECT_TRUE(childrenOfThisProcess().empty());
        EXPECT_FALSE(QFile::exists(workDir + QStringLiteral("/out.txt"))) << "the run was not cut short";
    }
    EXPECT_FALSE(engine.gpuFailed());
    EXPECT_TRUE(logLines.isEmpty());
}

} // namespace
} // namespace quillvoce
