/*
 * Lists, installs, removes and selects recognition models through a ModelStore. The short overload
 * supplies the standard store, the recogniser and the process's streams; the long one checks the
 * words and hands over to one helper per command. Removing and selecting act at once, while
 * installing starts a download and runs a local event loop until the store signals its end.
 * Results go to `out`, and progress and failures go to `err`, so stdout can be redirected without
 * catching the progress bar.
 */
#include "cli/ModelsCommand.h"

#include "app/models/ModelStore.h"
#include "app/recognition/StandardRecognition.h"
#include "app/runtime/CoreBridge.h"
#include "app/runtime/InterruptHandler.h"
#include "cli/ExitStatus.h"

#include <QEventLoop>
#include <QLocale>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace quillvoce {

namespace {

constexpr int progressBarWidth = 30;

QString name(WhisperModel model) {
    return QString::fromUtf8(displayName(model));
}

int usage(QTextStream& err) {
    err << "usage: quillvoce models list | install NAME | remove NAME | select NAME\n"
        << "NAME: base, small or turbo\n";
    err.flush();
    return ExitStatus::usage;
}

QString notInstalled(WhisperModel model) {
    return name(model) + QStringLiteral(" is not installed.");
}

void list(const ModelStore& store, WhisperCLIEngine& engine, QTextStream& out) {
    const QLocale locale;
    // Walks every model, installed or not, so the listing also shows which names can be installed.
    // The padding widths keep the columns aligned.
    for (const WhisperModel model : allCases<WhisperModel>()) {
        QStringList state;
        if (store.installed().contains(model)) {
            state << QStringLiteral("installed");
        }
        if (store.selected() == model) {
            state << QStringLiteral("selected");
        }
        out << (store.selected() == model ? "* " : "  ") << name(model).leftJustified(14)
            << CoreBridge::rawText(model).leftJustified(7)
            << locale.formattedDataSize(expectedSize(model), 0, QLocale::DataSizeSIFormat).rightJustified(8)
            << (state.isEmpty() ? QString() : QStringLiteral("  ") + state.join(QStringLiteral(", ")))
            << '\n';
    }
    // The device is answered by a coroutine; waitFor runs an event loop until it has finished,
    // which is why even listing needs the application object.
    out << GraphicsDevices::recognitionLine(QCoro::waitFor(engine.recognitionDevice({}))) << '\n';
    out.flush();
}

void drawProgress(QTextStream& err, WhisperModel model, double fraction, bool terminal) {
    // Adding 0.5 before the cast rounds to the nearest percent: 0.456 gives 46. The bar is then 46
    // * 30 / 100 = 13 filled cells and 17 empty ones, so its width stays at 30.
    const int percent = static_cast<int>(fraction * 100.0 + 0.5);
    if (terminal) {
        const int filled = percent * progressBarWidth / 100;
        // The carriage return goes back to the start of the line without a new one, so each
        // drawing covers the last. The percentage is padded to three characters to keep the length
        // equal; install() adds the final line break.
        err << '\r' << name(model) << " [" << QString(filled, QLatin1Char('#'))
            << QString(progressBarWidth - filled, QLatin1Char('-')) << "] "
            << QString::number(percent).rightJustified(3) << '%';
    } else {
        err << name(model) << ": " << percent << "%\n";
    }
    err.flush();
}

int install(ModelStore& store, WhisperModel model, QTextStream& out, QTextStream& err, bool terminal) {
    if (store.installed().contains(model)) {
        out << name(model) << " is already installed.\n";
        out.flush();
        return 0;
    }
    std::optional<int> interruptedBy;
    QEventLoop loop;
    // Only notes the signal and asks the store to cancel. The loop below keeps running until the
    // store reports the end, and the noted signal then decides the status.
    const InterruptHandler interrupts([&store, &interruptedBy](int signal) {
        interruptedBy = signal;
        store.cancelDownload();
    });
    const QMetaObject::Connection progress =
        QObject::connect(&store, &ModelStore::progressChanged, [&store, &err, model, terminal] {
            // Progress of another model's download is not drawn under this one's name.
            if (store.downloading() == model) {
                drawProgress(err, model, store.progress(), terminal);
            }
        });
    // The loop ends when the task has ended, since only then is its staging file gone.
    const QMetaObject::Connection ended =
        QObject::connect(&store, &ModelStore::downloadEnded, &loop, &QEventLoop::quit);

    store.install(model);
    // If install() gave up or finished at once, nothing is downloading and the end signal will not
    // come again, so entering the loop would wait forever.
    if (store.downloading() == model) {
        drawProgress(err, model, 0.0, terminal);
        loop.exec();
        if (terminal) {
            err << '\n';
            err.flush();
        }
    }
    // This connection has no context object that would end it, and its lambda refers to `err`,
    // which the store might outlive.
    QObject::disconnect(progress);
    QObject::disconnect(ended);

    // Checked before the error message, so an interrupted download answers 130 for SIGINT (128 +
    // 2) and prints no failure sentence.
    if (interruptedBy) {
        return 128 + *interruptedBy;
    }
    if (!store.errorMessage().isEmpty()) {
        return ExitStatus::fail(err, store.errorMessage());
    }
    out << "Installed " << name(model) << ".\n";
    out.flush();
    return 0;
}

int remove(ModelStore& store, WhisperModel model, QTextStream& err) {
    if (!store.installed().contains(model)) {
        return ExitStatus::fail(err, notInstalled(model));
    }
    store.uninstall(model);
    // The store is asked again after the removal: a model that is still listed means it failed,
    // and the store's message says why.
    if (store.installed().contains(model)) {
        return ExitStatus::fail(err, store.errorMessage());
    }
    return 0;
}

int select(ModelStore& store, WhisperModel model, QTextStream& err) {
    if (!store.url(model)) {
        return ExitStatus::fail(err, notInstalled(model));
    }
    store.select(model);
    return 0;
}

} // namespace

int runModelsCommand(const QStringList& arguments, ModelStore& store, WhisperCLIEngine& engine,
                     QTextStream& out, QTextStream& err, bool terminal) {
    // value(0) gives an empty string for an empty list, so the size check below can come later
    // without an out-of-range access.
    const QString command = arguments.value(0);
    if (command == QLatin1String("list") && arguments.size() == 1) {
        list(store, engine, out);
        return 0;
    }
    if (arguments.size() != 2) {
        return usage(err);
    }
    // The name is checked before the command. `list base` passes this check as well, but matches
    // none of the commands below and ends in the usage text.
    const std::optional<WhisperModel> model = CoreBridge::fromRawText<WhisperModel>(arguments[1]);
    if (!model) {
        return usage(err);
    }
    if (command == QLatin1String("install")) {
        return install(store, *model, out, err, terminal);
    }
    if (command == QLatin1String("remove")) {
        return remove(store, *model, err);
    }
    if (command == QLatin1String("select")) {
        return select(store, *model, err);
    }
    return usage(err);
}

int runModelsCommand(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    StandardRecognition recognition;
    // The terminal test is made on stderr because that is where progress is written.
    return runModelsCommand(arguments, recognition.models, recognition.engine, out, err,
                            ::isatty(STDERR_FILENO) == 1);
}

} // namespace quillvoce
