/*
 * Brings up a local HTTPS server as a child process and gives tests its address, its files and a
 * TLS configuration that accepts it. start() must succeed first: it runs the CA script to the end,
 * launches the Python server on the files this made, and learns the port from the first line the
 * server prints. Afterwards test and server share the folder "root" in the temporary directory, so
 * files are added or read straight on disk while the server runs. The pipe to the server's
 * standard input is held open for the object's whole life.
 */
#include "HttpsTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillvoce::test {
namespace {

// Applies separately to making the CA and to waiting for the port line.
constexpr int startTimeoutMs = 30000;

QString supportScript(const char* name) {
    return QStringLiteral(QUILLVOCE_SOURCE_DIR "/tests/support/") + QLatin1String(name);
}

// Starts `arguments` (the program first, found on PATH) with `input` and `output` as its standard input
// and output when given (-1: this process's own); the child's ends are closed here.
pid_t spawn(const QStringList& arguments, int input = -1, int output = -1) {
    std::vector<QByteArray> encoded;
    for (const QString& argument : arguments) {
        encoded.push_back(QFile::encodeName(argument));
    }
    // The pointers refer into `encoded`, which is therefore filled completely first and stays
    // alive until the spawn.
    std::vector<char*> argv;
    for (QByteArray& argument : encoded) {
        argv.push_back(argument.data());
    }
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    }
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    for (const int end : {input, output}) {
        if (end >= 0) {
            ::close(end);
        }
    }
    return pid;
}

// The child's exit code, or -1 when it did not end normally within `timeoutMs` (it is killed then).
int waitFor(pid_t pid, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (clock.elapsed() > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        QThread::msleep(10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One line from `fd`, waiting at most `timeoutMs` for all of it.
std::optional<QByteArray> readLine(int fd, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QByteArray line;
    char byte = 0;
    while (!line.endsWith('\n')) {
        pollfd ready{fd, POLLIN, 0};
        // Only the rest of the total time: 29000 ms into a limit of 30000, poll may wait 1000 ms
        // more.
        const auto left = static_cast<int>(std::max<qint64>(0, timeoutMs - clock.elapsed()));
        if (::poll(&ready, 1, left) <= 0 || ::read(fd, &byte, 1) != 1) {
            return std::nullopt;
        }
        line += byte;
    }
    return line;
}

} // namespace

// Also covers a start() that failed after the launch, since serverPid is set by then. The body
// runs before workDir is destroyed, so the server has gone when its files are removed.
HttpsTestServer::~HttpsTestServer() {
    if (serverPid < 0) {
        return;
    }
    // The server stops when its stdin closes; a kill is only the fallback.
    ::close(serverInput);
    waitFor(serverPid, 5000);
}

bool HttpsTestServer::start(QString& error) {
    if (!workDir.isValid()) {
        error = QStringLiteral("no temporary directory: ") + workDir.errorString();
        return false;
    }
    const QDir dir(workDir.path());
    if (!dir.mkpath(QStringLiteral("ca")) || !dir.mkpath(QStringLiteral("root"))) {
        error = QStringLiteral("cannot create the server's directories");
        return false;
    }

    const pid_t makeCa =
        spawn({QStringLiteral("bash"), supportScript("make_test_ca.sh"), dir.filePath(QStringLiteral("ca"))});
    if (makeCa < 0 || waitFor(makeCa, startTimeoutMs) != 0) {
        error = QStringLiteral("make_test_ca.sh failed (its errors are above)");
        return false;
    }

    int input[2];
    int output[2];
    // Close-on-exec keeps the server from inheriting the write end of its own input, which would
    // stop it from ever seeing that input close. The ends it needs survive as duplicates on its
    // standard streams.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        error = QStringLiteral("no pipes for the server");
        return false;
    }
    serverInput = input[1];
    // spawn() closes this process's copy of output[1], so a server that exits early ends the
    // stream and readLine() returns at once rather than at the timeout.
    serverPid = spawn({QStringLiteral("python3"), supportScript("https_test_server.py"),
                       dir.filePath(QStringLiteral("ca/server.pem")),
                       dir.filePath(QStringLiteral("ca/server.key")), dir.filePath(QStringLiteral("root"))},
                      input[0], output[1]);
    const std::optional<QByteArray> line = serverPid < 0 ? std::nullopt : readLine(output[0], startTimeoutMs);
    ::close(output[0]);
    if (serverPid < 0) {
        error = QStringLiteral("cannot start https_test_server.py");
        return false;
    }
    if (!line) {
        error = QStringLiteral("https_test_server.py did not report its port");
        return false;
    }
    bool ok = false;
    if (line->startsWith("PORT ")) {
        // "PORT 8443" and a newline become 8443; `ok` stays false when the prefix is missing or
        // the rest is no number.
        serverPort = line->trimmed().mid(5).toInt(&ok);
    }
    if (!ok || serverPort <= 0) {
        error =
            QStringLiteral("unexpected first line from https_test_server.py: ") + QString::fromUtf8(*line);
        return false;
    }
    return true;
}

// `path` comes without a leading slash. It is filled in last, so percent escapes in it are not
// mistaken for place markers.
QUrl HttpsTestServer::url(const QString& path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/%2").arg(serverPort).arg(path));
}

bool HttpsTestServer::addFile(const QString& name, const QByteArray& contents) const {
    QFile file(QDir(workDir.path()).filePath(QStringLiteral("root/") + name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

bool HttpsTestServer::addSiteFile(const QString& path, const QByteArray& contents) const {
    const QString target = QDir(workDir.path()).filePath(QStringLiteral("root/site/") + path);
    QFile file(target);
    // The folders must exist before the open: for "a/b.json" this first makes root/site/a.
    return QDir().mkpath(QFileInfo(target).path()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(contents) == contents.size();
}

// An empty file gives an empty array, which differs from none.
std::optional<QByteArray> HttpsTestServer::siteFile(const QString& path) const {
    QFile file(QDir(workDir.path()).filePath(QStringLiteral("root/site/") + path));
    return file.open(QIODevice::ReadOnly) ? std::optional(file.readAll()) : std::nullopt;
}

QSslConfiguration HttpsTestServer::trustingTestCa() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Replaces the default CA list instead of adding to it, so certificates from public CAs are
    // refused under this configuration. ca.pem is read at each call, hence only after start().
    configuration.setCaCertificates(
        QSslCertificate::fromPath(QDir(workDir.path()).filePath(QStringLiteral("ca/ca.pem"))));
    return configuration;
}

} // namespace quillvoce::test
