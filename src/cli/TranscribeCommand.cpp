/*
 * Recognises one WAV file and prints the styled text. The arguments are parsed first, with the
 * user's preferences as defaults, and the file is checked before anything is created. Then a
 * session directory is made, the selected model is obtained for it, and the recogniser runs while
 * a local event loop waits for its answer. An interrupt cancels through a token shared with the
 * recogniser, and the session directory is removed on every way out once it exists.
 */
#include "cli/TranscribeCommand.h"

#include "app/audio/WavInfo.h"
#include "app/files/AppPaths.h"
#include "app/models/ModelStore.h"
#include "app/recognition/StandardRecognition.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/runtime/CoreBridge.h"
#include "app/runtime/InterruptHandler.h"
#include "app/settings/PreferencesStore.h"
#include "cli/ExitStatus.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <optional>
#include <string>

namespace quillvoce {

namespace {

struct Invocation {
    QString audio;
    RecognitionLanguage language;
    WritingStyle style;
};

int usage(QTextStream& err) {
    err << "usage: quillvoce transcribe FILE.wav [--language L] [--style S]\n"
        << "L: auto, en, es, pt, it, de or fr\n"
        << "S: formal, casual or veryCasual\n";
    err.flush();
    return ExitStatus::usage;
}

// None for anything but one file and known options, each with a known value; "--" ends the options.
std::optional<Invocation> parse(const QStringList& arguments, const PreferencesStore& preferences) {
    // Language and style start from the preferences and are overwritten by options; when an option
    // is repeated, the last one counts.
    Invocation invocation{{}, preferences.recognitionLanguage(), preferences.style()};
    std::optional<QString> audio;
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (options && argument == QLatin1String("--")) {
            // From here on every word is taken as a file name, so `-- -take.wav` can name a file
            // that starts with a dash.
            options = false;
        } else if (options && argument == QLatin1String("--language") && i + 1 < arguments.size()) {
            // The increment consumes the value, so the loop does not see it as a file name. An
            // option in last place has no value, fails the size test and is refused by the dash
            // branch below.
            const std::optional<RecognitionLanguage> language =
                CoreBridge::fromRawText<RecognitionLanguage>(arguments[++i]);
            if (!language) {
                return std::nullopt;
            }
            invocation.language = *language;
        } else if (options && argument == QLatin1String("--style") && i + 1 < arguments.size()) {
            const std::optional<WritingStyle> style = CoreBridge::fromRawText<WritingStyle>(arguments[++i]);
            if (!style) {
                return std::nullopt;
            }
            invocation.style = *style;
        } else if ((options && argument.startsWith(QLatin1Char('-'))) || audio) {
            return std::nullopt;
        } else {
            audio = argument;
        }
    }
    if (!audio || audio->isEmpty()) {
        return std::nullopt;
    }
    // Made absolute here, so messages name the full path and a name such as -take.wav reaches the
    // recogniser with a leading slash.
    invocation.audio = QFileInfo(*audio).absoluteFilePath();
    return invocation;
}

// Answers the sentence to show, or none when the file can be used. The tests go from general to
// specific, so a missing file is not reported as a bad recording.
std::optional<QString> unreadable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("%1 does not exist.").arg(path);
    }
    if (!info.isFile()) {
        return QStringLiteral("%1 is not a file.").arg(path);
    }
    if (!info.isReadable()) {
        return QStringLiteral("%1 cannot be read.").arg(path);
    }
    // The recogniser answers no text (and success) for a file it cannot read.
    if (!WavInfo::duration(path)) {
        return QStringLiteral("%1 is not a WAV recording that Quillvoce can read.").arg(path);
    }
    return std::nullopt;
}

// Runs the event loop until the task has answered.
template <class T> Result<T> wait(ResultTask<T> task) {
    std::optional<Result<T>> result;
    QEventLoop loop;
    task.then([&](Result<T> answer) {
        result = std::move(answer);
        loop.quit();
    });
    // The task may have answered already inside then(). Quitting a loop that is not running has no
    // effect, so exec() would then never return. The callback refers to locals, which stay alive
    // because this function returns only once the result is set.
    if (!result) {
        loop.exec();
    }
    return std::move(*result);
}

} // namespace

int runTranscribeCommand(const QStringList& arguments, WhisperCLIEngine& engine,
                         const PreferencesStore& preferences, const ModelStore& models, QTextStream& out,
                         QTextStream& err) {
    const std::optional<Invocation> invocation = parse(arguments, preferences);
    if (!invocation) {
        return usage(err);
    }
    if (const std::optional<QString> problem = unreadable(invocation->audio)) {
        return ExitStatus::fail(err, *problem);
    }
    Result<SessionDirectory> session = AppPaths::newSessionDir();
    if (!session.hasValue()) {
        return ExitStatus::fail(err, session.error().description);
    }
    // Declared after `session`, so it runs before that is destroyed, and it covers each return
    // below: a missing model, a cancellation, an error and success.
    const auto removeSession = qScopeGuard([&session] { session.value().remove(); });
    const QString sessionPath = session.value().path();
    const Result<QString> model = models.snapshot(sessionPath);
    if (!model.hasValue()) {
        return ExitStatus::fail(err, model.error().description);
    }

    const QStringList dictionary = preferences.dictionary();
    CancellationSource source;
    std::optional<int> interruptedBy;
    // The handler refers to `source` and `interruptedBy`, so it is declared after both and goes
    // away first.
    const InterruptHandler interrupts([&source, &interruptedBy](int signal) {
        interruptedBy = signal;
        source.cancel();
    });
    const Result<QString> text = wait(engine.transcribe(invocation->audio, sessionPath, model.value(),
                                                        invocation->language, dictionary, source.token()));
    // Cancellation has its own status and no sentence: SIGTERM gives 143 (128 + 15). If the task
    // was cancelled without a noted signal, it is reported as SIGINT, which is 130.
    if (text.isCancelled()) {
        return 128 + interruptedBy.value_or(SIGINT);
    }
    if (text.isError()) {
        return ExitStatus::fail(err, text.error().description);
    }
    // The dictionary read before recognition is used again here, so both steps work with the same
    // words.
    out << CoreBridge::styled(invocation->style, text.value(), dictionary) << '\n';
    out.flush();
    return 0;
}

int runTranscribeCommand(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    StandardRecognition recognition;
    return runTranscribeCommand(arguments, recognition.engine, PreferencesStore::shared(), recognition.models,
                                out, err);
}

} // namespace quillvoce
