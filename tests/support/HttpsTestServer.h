#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace quillvoce::test {

// The HTTPS server of tests/support/https_test_server.py on 127.0.0.1, with a certificate from a
// throw-away CA made for this run. Only the configuration returned by trustingTestCa() trusts that
// CA, so nothing else in the process (or on the machine) is affected.
class HttpsTestServer {
  public:
    HttpsTestServer() = default;
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;
    ~HttpsTestServer();

    // Makes the CA and starts the server; on failure returns false and says why in error.
    bool start(QString& error);

    QUrl url(const QString& path) const;
    int port() const { return serverPort; }

    // Writes a file the server can serve under /static/NAME and the other file routes.
    bool addFile(const QString& name, const QByteArray& contents) const;

    // Writes a file the server serves at /site/PATH (`path` relative, with folders), replacing what was
    // there; a file PATH.status holding a number makes PATH answer that status instead, file or not.
    bool addSiteFile(const QString& path, const QByteArray& contents) const;

    QSslConfiguration trustingTestCa() const;

  private:
    QTemporaryDir workDir;
    QProcess server;
    int serverPort = 0;
};

} // namespace quillvoce::test
