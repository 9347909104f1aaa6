/*
 * Turns the words after the program name into one call of a subcommand and passes its status back.
 * The first word is the verb; models, history and transcribe receive the remaining words and judge
 * them themselves. The remote verbs and --version take no further words, so `toggle now` matches
 * no branch, falls through to the end and gets the usage text on stderr with status 2.
 */
#include "cli/CommandLine.h"

#include "BuildInfo.h"
#include "cli/ExitStatus.h"
#include "cli/HistoryCommand.h"
#include "cli/ModelsCommand.h"
#include "cli/RemoteCommand.h"
#include "cli/TranscribeCommand.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

namespace quillvoce {

namespace {

const char* const usage =
    "usage: quillvoce                      start dictation (or hand over to the running one)\n"
    "       quillvoce toggle | cancel | start | stop | last | paste-last | status\n"
    "       quillvoce history [--json | --clear]\n"
    "       quillvoce transcribe FILE.wav [--language L] [--style S]\n"
    "       quillvoce models list | install NAME | remove NAME | select NAME\n"
    "       quillvoce --version\n";

} // namespace

int runCommand(int argc, char** argv) {
    // Constructed before any subcommand is called, since installing a model and transcribing both
    // run an event loop.
    QCoreApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillvoce"));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // takeFirst needs a non-empty list, so callers must pass at least one word after the program
    // name.
    const QString verb = arguments.takeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);

    if (verb == QLatin1String("models")) {
        return runModelsCommand(arguments);
    }
    if (verb == QLatin1String("history")) {
        return runHistoryCommand(arguments);
    }
    if (verb == QLatin1String("transcribe")) {
        return runTranscribeCommand(arguments);
    }
    const QStringList remoteVerbs = {QStringLiteral("toggle"), QStringLiteral("cancel"),
                                     QStringLiteral("start"),  QStringLiteral("stop"),
                                     QStringLiteral("last"),   QStringLiteral("paste-last"),
                                     QStringLiteral("status")};
    if (remoteVerbs.contains(verb) && arguments.isEmpty()) {
        return runRemoteCommand(verb);
    }
    if (verb == QLatin1String("--version") && arguments.isEmpty()) {
        out << "Quillvoce " << BuildInfo::version << " (build " << BuildInfo::buildNumber << ")" << Qt::endl;
        return ExitStatus::success;
    }
    if (verb == QLatin1String("--help") || verb == QLatin1String("-h")) {
        // Help that was asked for is a success on stdout; the same text after an unknown verb goes
        // to stderr. The stream flushes when it is destroyed.
        out << usage;
        return ExitStatus::success;
    }
    err << usage;
    return ExitStatus::usage;
}

} // namespace quillvoce
