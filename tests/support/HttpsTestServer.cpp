#include "HttpsTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>

namespace quillvoce::test {
namespace {

constexpr int startTimeoutMs = 30000;

QString supportScript(const char* name) {
    return QStringLiteral(QUILLVOCE_SOURCE_DIR "/tests/support/") + QLatin1String(name);
}

} // namespace

HttpsTestServer::~HttpsTestServer() {
    if (server.state() == QProcess::NotRunning) {
        return;
    }
    // The server stops when its stdin closes; a kill is only the fallback.
    server.closeWriteChannel();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(5000);
    }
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

    QProcess makeCa;
    makeCa.start(QStringLiteral("bash"),
                 {supportScript("make_test_ca.sh"), dir.filePath(QStringLiteral("ca"))});
    if (!makeCa.waitForFinished(startTimeoutMs) || makeCa.exitStatus() != QProcess::NormalExit ||
        makeCa.exitCode() != 0) {
        error = QStringLiteral("make_test_ca.sh failed: ") + makeCa.errorString() + QLatin1Char(' ') +
                QString::fromLocal8Bit(makeCa.readAllStandardError());
        return false;
    }

    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("python3"),
                 {supportScript("https_test_server.py"), dir.filePath(QStringLiteral("ca/server.pem")),
                  dir.filePath(QStringLiteral("ca/server.key")), dir.filePath(QStringLiteral("root"))});
    if (!server.waitForStarted(startTimeoutMs)) {
        error = QStringLiteral("cannot start https_test_server.py: ") + server.errorString();
        return false;
    }
    while (!server.canReadLine()) {
        if (!server.waitForReadyRead(startTimeoutMs)) {
            error = QStringLiteral("https_test_server.py did not report its port: ") + server.errorString();
            return false;
        }
    }
    const QByteArray line = server.readLine().trimmed();
    bool ok = false;
    if (line.startsWith("PORT ")) {
        serverPort = line.mid(5).toInt(&ok);
    }
    if (!ok || serverPort <= 0) {
        error = QStringLiteral("unexpected first line from https_test_server.py: ") + QString::fromUtf8(line);
        return false;
    }
    return true;
}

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
    return QDir().mkpath(QFileInfo(target).path()) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(contents) == contents.size();
}

QSslConfiguration HttpsTestServer::trustingTestCa() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(
        QSslCertificate::fromPath(QDir(workDir.path()).filePath(QStringLiteral("ca/ca.pem"))));
    return configuration;
}

} // namespace quillvoce::test
