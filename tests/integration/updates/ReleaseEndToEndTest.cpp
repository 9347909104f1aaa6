/*
 * Takes one release through the whole update path with the real parts: the release tool makes the
 * key and signs the package, the HTTPS test server serves the result, and UpdateService checks,
 * downloads and opens it with XdgFileOpener. The order matters, since the tool's public key goes
 * into the service and the files must be on the server before the check. The check has to find the
 * release before the installation can start. At the end the recorded installer's list and the
 * downloaded bytes are compared with what was published.
 */
#include "../HttpsServerEnvironment.h"
#include "RecordingPackageInstaller.h"
#include "ReleaseToolProcess.h"
#include "TestDebianPackage.h"
#include "TestLoop.h"
#include "app/runtime/SystemClock.h"
#include "app/updates/UpdateService.h"
#include "core/Base64.h"
#include "platform/linux/xdg/XdgFileOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool finish(QCoro::Task<> task) {
    test::TestLoop loop;
    task.then([&loop] { loop.quit(); });
    return loop.run(60);
}

// A release made as the README tells a maintainer (a key pair and a signed Debian package from the
// release tool, the tool's folder served as the web service) is found by the program, downloaded,
// verified and handed to the desktop's package installer through the real xdg-open.
TEST(ReleaseEndToEndTest, SignedReleaseIsServedFoundAndOpenedInTheInstaller) {
    test::HttpsTestServer* server = test::httpsServer();
    ASSERT_TRUE(server);
    QTemporaryDir work;
    const QString keyFile = work.filePath(QStringLiteral("release.pem"));
    const test::ReleaseToolRun made = test::runReleaseTool({QStringLiteral("new-key"), keyFile});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The tool prints the public key as Base64 with a line end, hence the trim before decoding.
    const auto publicKey = Base64::decode(made.out.trimmed().toStdString());
    ASSERT_TRUE(publicKey);

    const QString package =
        test::makeDebianPackage(work.path(), QStringLiteral("quillvoce_9.0_amd64.deb"), 300000);
    ASSERT_FALSE(package.isEmpty());
    const QString out = work.filePath(QStringLiteral("site"));
    // Build 1000 has to be above the running build, because the service compares builds to decide
    // whether a release is newer.
    const test::ReleaseToolRun signedRelease = test::runReleaseTool(
        {QStringLiteral("sign"), QStringLiteral("--key"), keyFile, QStringLiteral("--version"),
         QStringLiteral("9.0"), QStringLiteral("--build"), QStringLiteral("1000"), QStringLiteral("--notes"),
         QStringLiteral("Much faster"), QStringLiteral("--out"), out, package});
    ASSERT_EQ(signedRelease.exitCode, 0) << signedRelease.err.toStdString();
    // What a maintainer uploads to the web service.
    for (const QString& path :
         {QStringLiteral("api/app/latest"), QStringLiteral("downloads/Quillvoce-9.0.deb")}) {
        ASSERT_TRUE(
            server->addSiteFile(QStringLiteral("release/") + path, contents(QDir(out).filePath(path))));
    }

    DefaultsDatabase defaults(work.filePath(QStringLiteral("defaults.json")));
    defaults.setValue(QStringLiteral("serverURL"), server->url(QStringLiteral("site/release")).toString());
    // Lives until the end of the test, since its destructor removes the desktop entry and the
    // association that xdg-open looks up during the installation.
    const test::RecordingPackageInstaller installer;
    ASSERT_TRUE(installer.ready());
    XdgFileOpener opener;
    const SystemClock clock(true);
    UpdateService updates(defaults, opener, clock, *publicKey, server->trustingTestCa());

    ASSERT_TRUE(finish(updates.check(true)));
    EXPECT_EQ(updates.message(), QStringLiteral("Quillvoce 9.0 is available."));
    EXPECT_EQ(updates.property("availableNotes").toString(), QStringLiteral("Much faster"));

    ASSERT_TRUE(finish(updates.install()));
    EXPECT_EQ(updates.message(),
              QStringLiteral(
                  "Installer opened. Follow its steps. It quits Quillvoce before it installs the update."));
    const QString downloaded =
        QDir(UpdateService::downloadDirectory()).filePath(QStringLiteral("Quillvoce-9.0.deb"));
    // One entry means the package was handed over once, by the path it was downloaded to.
    EXPECT_EQ(installer.opened(), QStringList{downloaded});
    EXPECT_EQ(contents(downloaded), contents(package));
}

} // namespace
} // namespace quillvoce
