#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>
#include <sys/types.h>

namespace quillvoce::test {

// The HTTPS server of tests/support/https_test_server.py on 127.0.0.1, with a certificate from a
// throw-away CA made for this run. Only the configuration returned by trustingTestCa() trusts that
// CA, so nothing else in the process (or on the machine) is affected. The processes are started with
// posix_spawn rather than QProcess: after a QProcess launch ThreadSanitizer takes the launching thread's
// later accesses under a lock for unordered with the other threads' (seen with a condition variable and a
// thread of its own), which posix_spawn does not bring about.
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
    // A file below /site/ (one the server wrote, say); none when it is not there.
    std::optional<QByteArray> siteFile(const QString& path) const;

    QSslConfiguration trustingTestCa() const;

  private:
    QTemporaryDir workDir;
    pid_t serverPid = -1;
    // The server's standard input: it stops when this closes.
    int serverInput = -1;
    int serverPort = 0;
};

} // namespace quillvoce::test
