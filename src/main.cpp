#include "BuildInfo.h"
#include "cli/DesktopApp.h"
#include "cli/ModelsCommand.h"
#include "cli/RemoteCommand.h"
#include "cli/TranscribeCommand.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStringList>
#include <QTextStream>

namespace {

const char* const usage =
    "usage: quillvoce                      start dictation (or hand over to the running one)\n"
    "       quillvoce toggle | cancel | status\n"
    "       quillvoce transcribe FILE.wav [--language L] [--style S]\n"
    "       quillvoce models list | install NAME | remove NAME | select NAME\n"
    "       quillvoce --version\n";

} // namespace

int main(int argc, char** argv) {
    using namespace quillvoce;
    if (argc < 2) {
        return runDesktopApp(argc, argv);
    }
    QCoreApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillvoce"));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString verb = arguments.takeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);

    if (verb == QLatin1String("models")) {
        return runModelsCommand(arguments);
    }
    if (verb == QLatin1String("transcribe")) {
        return runTranscribeCommand(arguments);
    }
    if ((verb == QLatin1String("toggle") || verb == QLatin1String("cancel") ||
         verb == QLatin1String("status")) &&
        arguments.isEmpty()) {
        // A connection of its own, closed before the application object goes, so that the bus's thread
        // never outlives what it delivers to.
        const QString connectionName = QStringLiteral("quillvoce-command");
        int status = 0;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
            status = runRemoteCommand(verb, out, err, bus);
        }
        QDBusConnection::disconnectFromBus(connectionName);
        return status;
    }
    if (verb == QLatin1String("--version") && arguments.isEmpty()) {
        out << "Quillvoce " << BuildInfo::version << " (build " << BuildInfo::buildNumber << ")" << Qt::endl;
        return 0;
    }
    if (verb == QLatin1String("--help") || verb == QLatin1String("-h")) {
        out << usage;
        return 0;
    }
    err << usage;
    return 2;
}
