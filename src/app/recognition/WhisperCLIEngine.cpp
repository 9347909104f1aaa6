#include "app/recognition/WhisperCLIEngine.h"

#include "app/audio/WavInfo.h"
#include "app/recognition/ChildProcess.h"
#include "app/recognition/TranscriptionError.h"
#include "app/runtime/CoreBridge.h"
#include "core/PersonalDictionary.h"
#include "core/TranscriptCleaner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace quillvoce {

namespace {

constexpr int maxThreads = 4;
// Cores left to the rest of the desktop.
constexpr int sparedCores = 2;
// Recordings up to these lengths get a shortened audio context, which is faster.
constexpr double shortRecordingSeconds = 8.0;
constexpr double mediumRecordingSeconds = 18.0;
// The detail is the last line of the diagnostics, so only their end is read: a runaway recogniser may
// have written a great deal.
constexpr qint64 diagnosticsTailBytes = 64 * 1024;

const QString noGpu = QStringLiteral("-ng");
// The recogniser loads a backend named here besides those beside it.
const QString backendPathVariable = QStringLiteral("GGML_BACKEND_PATH");

std::optional<QString> audioContext(const QString& audio) {
    const std::optional<double> seconds = WavInfo::duration(audio);
    if (!seconds || *seconds <= 0 || *seconds > mediumRecordingSeconds) {
        return std::nullopt;
    }
    return *seconds <= shortRecordingSeconds ? QStringLiteral("512") : QStringLiteral("1024");
}

QStringList argumentsFor(const QString& audio, const QString& workDir, const QString& model,
                         RecognitionLanguage language, const std::vector<std::string>& words,
                         int processorCount) {
    const int threads = std::clamp(processorCount - sparedCores, 1, maxThreads);
    QStringList arguments{
        QStringLiteral("-m"),
        model,
        QStringLiteral("-f"),
        audio,
        QStringLiteral("-l"),
        CoreBridge::rawText(language),
        QStringLiteral("-t"),
        QString::number(threads),
        QStringLiteral("-bs"),
        QStringLiteral("1"),
        QStringLiteral("-bo"),
        QStringLiteral("1"),
        QStringLiteral("-np"),
        QStringLiteral("-nt"),
        QStringLiteral("-otxt"),
        QStringLiteral("-of"),
        workDir + QStringLiteral("/out"),
    };
    if (const std::optional<std::string> prompt = PersonalDictionary::prompt(words)) {
        arguments << QStringLiteral("--prompt") << CoreBridge::toQString(*prompt);
    }
    if (const std::optional<QString> context = audioContext(audio)) {
        arguments << QStringLiteral("-ac") << *context;
    }
    return arguments;
}

// The file's bytes; a missing or unreadable file counts as empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The last line that is not empty, exactly as written.
std::optional<QString> lastLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) ||
        !file.seek(std::max<qint64>(0, file.size() - diagnosticsTailBytes))) {
        return std::nullopt;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    const auto last =
        std::find_if(lines.rbegin(), lines.rend(), [](const QByteArray& line) { return !line.isEmpty(); });
    if (last == lines.rend()) {
        return std::nullopt;
    }
    return QString::fromUtf8(*last);
}

QString endingDetail(const ChildProcess::Ending& ending) {
    if (ending.signalled) {
        const char* name = ::sigdescr_np(ending.code);
        return QStringLiteral("terminated by signal %1 (%2)")
            .arg(ending.code)
            .arg(QString::fromUtf8(name != nullptr ? name : "unknown"));
    }
    return QStringLiteral("exit code %1").arg(ending.code);
}

// One run of the recogniser: the cleaned text it wrote, or why it failed.
ResultTask<QString> runOnce(QString executable, QStringList arguments, QProcessEnvironment environment,
                            QString workDir, CancellationToken token) {
    const QString outputPath = workDir + QStringLiteral("/out.txt");
    const QString diagnosticsPath = workDir + QStringLiteral("/stderr.txt");
    // A text left by an earlier attempt must not pass for this one's.
    QFile::remove(outputPath);
    // In the dictation's own private directory: whisper-cli loads libraries named like its processor
    // variants from its working directory too, and the directory Quillvoce was started in may hold anything.
    const Result<ChildProcess::Ending> ending = co_await ChildProcess::run(
        std::move(executable), std::move(arguments), workDir, diagnosticsPath, token, std::move(environment));
    if (ending.isCancelled()) {
        co_return cancelled;
    }
    if (ending.isError()) {
        co_return ending.error();
    }
    if (ending.value() == ChildProcess::Ending{}) {
        const QByteArray output = contents(outputPath);
        co_return CoreBridge::toQString(TranscriptCleaner::clean(
            std::string_view(output.constData(), static_cast<std::size_t>(output.size()))));
    }
    co_return transcriptionFailed(lastLine(diagnosticsPath).value_or(endingDetail(ending.value())));
}

// The recogniser runs in the work directory, where a relative path would mean something else.
QString absolute(const QString& path) {
    return QDir::isRelativePath(path) ? QDir::current().absoluteFilePath(path) : path;
}

void systemLog(const QString& line) {
    ::syslog(LOG_WARNING, "%s", line.toUtf8().constData());
}

} // namespace

WhisperCLIEngine::WhisperCLIEngine(QString executable, int processorCount, LogSink log)
    : executable_(std::move(executable)), processorCount_(processorCount),
      log_(log ? std::move(log) : LogSink(systemLog)) {
    const QString directory = QFileInfo(absolute(executable_)).path();
    lister_ = directory + QStringLiteral("/quillvoce-graphics-devices");
    vulkanBackend_ = directory + QStringLiteral("/ggml-vulkan.so");
}

QCoro::Task<std::optional<GraphicsDevice>> WhisperCLIEngine::recognitionDevice(CancellationToken token) {
    if (!device_) {
        // Without the backend there is nothing to run on the graphics processor, so no device to ask about.
        std::optional<GraphicsDevice> found;
        if (QFile::exists(vulkanBackend_)) {
            found = co_await GraphicsDevices::find(lister_, token);
        }
        if (token.isCancelled()) {
            co_return std::nullopt;
        }
        device_ = found;
    }
    co_return gpuFailed_ ? std::nullopt : *device_;
}

QProcessEnvironment WhisperCLIEngine::environmentFor(const std::optional<GraphicsDevice>& device) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The Vulkan backend is loaded only to be used: a run on the processor never touches the driver.
    if (device) {
        environment.insert(backendPathVariable, vulkanBackend_);
        if (!environment.contains(QLatin1String(GraphicsDevices::visibleDevicesVariable))) {
            environment.insert(QLatin1String(GraphicsDevices::visibleDevicesVariable),
                               QString::number(device->index));
        }
    }
    return environment;
}

QString WhisperCLIEngine::defaultExecutable() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../libexec/quillvoce/whisper-cli"));
}

int WhisperCLIEngine::defaultProcessorCount() {
    return QThread::idealThreadCount();
}

bool WhisperCLIEngine::isExecutable() const {
    const QByteArray path = QFile::encodeName(executable_);
    struct stat info {};
    return !path.isEmpty() && ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::faccessat(AT_FDCWD, path.constData(), X_OK, AT_EACCESS) == 0;
}

ResultTask<QString> WhisperCLIEngine::transcribe(QString audio, QString workDir, QString model,
                                                 RecognitionLanguage language, QStringList vocabulary,
                                                 CancellationToken token) {
    if (!isExecutable()) {
        co_return TranscriptionError::helperMissing;
    }
    audio = absolute(audio);
    workDir = absolute(workDir);
    model = absolute(model);
    const std::vector<std::string> words = CoreBridge::toStdStrings(vocabulary);
    QStringList arguments = argumentsFor(audio, workDir, model, language, words, processorCount_);
    const bool processorOnly = gpuFailed_;
    std::optional<GraphicsDevice> device;
    if (processorOnly) {
        arguments << noGpu;
    } else {
        device = co_await recognitionDevice(token);
        if (token.isCancelled()) {
            co_return cancelled;
        }
    }
    const QString executable = absolute(executable_);
    Result<QString> recognised =
        co_await runOnce(executable, arguments, environmentFor(device), workDir, token);
    // Only a failure of the recogniser itself is retried: not a cancellation, not a launch error.
    if (!processorOnly && recognised.isError() && recognised.error().is(TranscriptionError::failed)) {
        gpuFailed_ = true;
        log_(QStringLiteral("Quillvoce: Vulkan transcription failed (") + recognised.error().description +
             QStringLiteral("). Using the CPU."));
        arguments << noGpu;
        recognised = co_await runOnce(executable, arguments, environmentFor(std::nullopt), workDir, token);
    }
    // From here on the engine itself is not touched: a cancelled caller may have let it go.
    if (!recognised.hasValue() || words.empty()) {
        co_return recognised;
    }
    const std::string transcript = recognised.value().toStdString();
    if (PersonalDictionary::isPromptEcho(transcript, words)) {
        co_return QString();
    }
    co_return CoreBridge::toQString(PersonalDictionary::applyCasing(transcript, words));
}

} // namespace quillvoce
