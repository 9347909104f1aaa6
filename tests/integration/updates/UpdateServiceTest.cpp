/*
 * Runs UpdateService against a real HTTPS server, but with a fake file opener, a clock moved by
 * hand and a signing key made by the test. A test publishes a signed manifest and a package in its
 * own folder of the server, runs the service's coroutines on an event loop, and then compares what
 * was recorded: messages, progress, opened paths and the files left in the download folder. The
 * fixture gathers messages and progress through the service's signals, and these lists go on
 * growing when a test replaces the service, so tests clear them where they need a fresh start.
 */
#include "app/updates/UpdateService.h"

#include "../HttpsServerEnvironment.h"
#include "ManifestSigner.h"
#include "ManualTime.h"
#include "ReleaseManifest.h"
#include "ScopedEnvironmentVariable.h"
#include "TestLoop.h"
#include "app/control/Server.h"
#include "platform/fake/FakeFileOpener.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace quillvoce {
namespace {

using test::HttpsTestServer;
using test::ManifestSigner;
using test::ManualTime;
using test::TestLoop;

const QString serverUrlKey = QStringLiteral("serverURL");

// Runs the event loop until the task has ended; false if it never does.
bool finish(QCoro::Task<> task) {
    TestLoop loop;
    task.then([&loop] { loop.quit(); });
    return loop.run(60);
}

// Built from the running version, so the expected text stays right when the version changes.
QString latestMessage() {
    return QStringLiteral("Quillvoce ") + Server::appVersion() + QStringLiteral(" is the latest version.");
}

// Makes contents in which a lost or misplaced block shows. The i * 31 part repeats every 256
// bytes, so i >> 11 adds one more for each 2048 bytes: with the seed 'q' (113), byte 0 is 113,
// byte 1 is 144 and byte 2048 is 114 instead of 113 again. Another seed changes each byte while
// the size stays the same.
QByteArray packageBytes(qsizetype size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(seed + i * 31 + (i >> 11));
    }
    return bytes;
}

// The update service against the HTTPS test server. Each test has its own web service below
// /site/<test name>/, with the manifest at api/app/latest and packages in downloads/.
class UpdateServiceTest : public testing::Test {
  protected:
    // The test's name becomes its folder on the server, which keeps files of one test out of
    // another's way. The address is stored in the defaults, where a test can change it later and
    // have the same service use it for its next check.
    void SetUp() override {
        server = test::httpsServer();
        ASSERT_TRUE(server);
        site = QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()) +
               QLatin1Char('/');
        defaults.setValue(serverUrlKey, server->url(QStringLiteral("site/") + site).toString());
        updates = makeService(signer.publicKey());
    }

    // Connects the recorders after construction, so they see what the service does from then on.
    // The lambdas hold the service's own pointer instead of reading `updates`, which may still be
    // the previous service or null at that time. The pointer stays valid when the unique_ptr is
    // moved, and the connections end with the service that sends the signals.
    std::unique_ptr<UpdateService> makeService(std::vector<std::uint8_t> key) {
        auto service =
            std::make_unique<UpdateService>(defaults, opener, time, std::move(key), server->trustingTestCa());
        QObject::connect(service.get(), &UpdateService::messageChanged,
                         [this, s = service.get()] { messages.push_back(s->message()); });
        QObject::connect(service.get(), &UpdateService::progressChanged,
                         [this, s = service.get()] { progress.push_back(s->progress()); });
        return service;
    }

    // Size and digest are computed from `contents`, so the record describes exactly these bytes. A
    // test of a bad download passes other bytes to publish() than it passed here. Version and file
    // name are fixed; tests tell releases apart by their build.
    ReleaseInfo release(std::int64_t build, const QByteArray& contents) const {
        return {"2.0",
                build,
                "Quillvoce-2.0.deb",
                contents.size(),
                QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex().toStdString(),
                "Faster"};
    }

    // A failed ASSERT in a helper returns from the helper alone, and the test goes on after the
    // call.
    void serveManifest(const std::vector<std::uint8_t>& manifest) const {
        ASSERT_TRUE(server->addSiteFile(site + QStringLiteral("api/app/latest"),
                                        QByteArray(reinterpret_cast<const char*>(manifest.data()),
                                                   static_cast<qsizetype>(manifest.size()))));
    }

    // Announces `record` signed with the test key, and serves `served` as its package.
    void publish(const ReleaseInfo& record, const QByteArray& served) const {
        serveManifest(signer.manifest(ReleaseManifest::recordJson(record)));
        ASSERT_TRUE(server->addSiteFile(
            site + QStringLiteral("downloads/") + QString::fromStdString(record.file), served));
    }

    // A check that finds the newer release `record`, so that a test starts with it known.
    void knowNewerRelease(const ReleaseInfo& record, const QByteArray& served) {
        // The record must have a higher build than the running one, or the check would leave
        // nothing available. The check is a background one, and the message it gives is cleared so
        // that a test can compare `messages` from empty. Recorded progress is left as it is.
        publish(record, served);
        ASSERT_TRUE(finish(updates->check(false)));
        ASSERT_EQ(updates->available(), record);
        messages.clear();
    }

    // Hidden files are listed too, so a leftover with a leading dot would be noticed. Folders are
    // not listed, and a download folder that does not exist gives an empty list.
    QStringList packagesLeft() const {
        return QDir(UpdateService::downloadDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Reads through `updates`, so it needs a living service.
    void expectIdle() const {
        EXPECT_FALSE(updates->busy());
        EXPECT_EQ(updates->progress(), std::nullopt);
    }

    // The order of the members matters: `root` has to exist before `defaults` takes a path in it,
    // and `updates` comes after the defaults, opener, clock and signer, so that it is destroyed
    // before the objects it works with.
    HttpsTestServer* server = nullptr;
    QString site;
    QTemporaryDir root;
    DefaultsDatabase defaults{root.filePath(QStringLiteral("defaults.json"))};
    FakeFileOpener opener;
    ManualTime time;
    ManifestSigner signer;
    std::unique_ptr<UpdateService> updates;
    std::vector<QString> messages;
    std::vector<std::optional<double>> progress;
    const std::int64_t running = Server::appBuild();
    // 3,145,745 bytes: the odd 17 at the end keep the size from being a whole number of blocks, so
    // the last block of a transfer is a partial one.
    const QByteArray package = packageBytes(3 * 1024 * 1024 + 17, 'q');
};

// The builds just below, at and above the running one are tried for both kinds of check. A user's
// check reports its start and its result in each case, while a background check speaks up only
// when there is something newer.
TEST_F(UpdateServiceTest, ComparesTheReleaseWithTheRunningBuild) {
    const QString available = QStringLiteral("Quillvoce 2.0 is available.");
    const struct {
        const char* name;
        std::int64_t build;
        bool userInitiated;
        bool newer;
        std::vector<QString> messages;
    } rows[] = {
        {"newer, user", running + 1, true, true, {QStringLiteral("Checking for updates…"), available}},
        {"newer, background", running + 1, false, true, {available}},
        {"same, user", running, true, false, {QStringLiteral("Checking for updates…"), latestMessage()}},
        {"same, background", running, false, false, {}},
        {"older, user", running - 1, true, false, {QStringLiteral("Checking for updates…"), latestMessage()}},
        {"older, background", running - 1, false, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        updates = makeService(signer.publicKey());
        // Build running + 5 is known first. The rows with the same or an older build thus show
        // that an answer withdraws a known release, and the newer rows show that running + 1
        // replaces it although its build is lower.
        knowNewerRelease(release(running + 5, package), package);
        const ReleaseInfo offered = release(row.build, package);
        publish(offered, package);
        // Separates the two checks in time, so that lastCheck() below can only match if the second
        // one was counted.
        time.advance(10);

        ASSERT_TRUE(finish(updates->check(row.userInitiated)));
        EXPECT_EQ(updates->available(), row.newer ? std::optional(offered) : std::nullopt);
        EXPECT_EQ(updates->property("availableVersion").toString(),
                  row.newer ? QStringLiteral("2.0") : QString());
        EXPECT_EQ(messages, row.messages);
        EXPECT_EQ(updates->lastCheck(), time.uptime());
        EXPECT_FALSE(updates->busy());
    }
}

// The rejected manifests must neither replace the known release, running + 1, nor withdraw it. The
// first two rows offer running + 2, so accepting either of them would show in available().
TEST_F(UpdateServiceTest, ManifestFailingVerificationIsRejectedAndTheKnownReleaseKept) {
    const ReleaseInfo known = release(running + 1, package);
    knowNewerRelease(known, package);
    const std::string newer = ReleaseManifest::recordJson(release(running + 2, package));
    const ManifestSigner stranger;
    // The signature covers the encoded payload, not the JSON text before encoding.
    const std::string payload = ManifestSigner::base64url(newer);
    // In the second row a space is added to the JSON, which leaves its meaning alone, and the
    // signature still belongs to the payload without it. Nothing but the signature can give that
    // change away. The last row is one byte over 1,048,576.
    const struct {
        const char* name;
        std::vector<std::uint8_t> manifest;
    } rows[] = {
        {"signed by another key", stranger.manifest(newer)},
        {"payload changed after signing",
         ManifestSigner::envelope(ManifestSigner::base64url(newer + " "),
                                  ManifestSigner::base64(signer.sign(payload)))},
        {"not a manifest", ManifestSigner::bytes("<html>Service moved</html>")},
        {"longer than any manifest", std::vector<std::uint8_t>(1'048'577, ' ')},
    };
    for (const auto& row : rows) {
        // A background check reports a failed verification as well, unlike a service that cannot
        // be reached or an error status, about which it stays silent.
        for (const bool userInitiated : {true, false}) {
            SCOPED_TRACE(testing::Message() << row.name << (userInitiated ? ", user" : ", background"));
            serveManifest(row.manifest);
            messages.clear();
            ASSERT_TRUE(finish(updates->check(userInitiated)));
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(
                messages.back(),
                QStringLiteral("The update information failed its security check. Quillvoce ignored it."));
            EXPECT_EQ(updates->available(), known);
        }
    }
}

TEST_F(UpdateServiceTest, AManifestIsReadUpToOneMebibyte) {
    // A signed manifest followed by spaces, which JSON allows: up to 1,048,576 bytes in all it is read.
    for (const auto& [size, accepted] : {std::pair{1'048'576, true}, std::pair{1'048'577, false}}) {
        SCOPED_TRACE(size);
        // A fresh service for each size: with the old one, the release accepted in the first round
        // would still be known in the second, and available() would have a value whatever happened
        // to the longer manifest.
        updates = makeService(signer.publicKey());
        std::vector<std::uint8_t> manifest =
            signer.manifest(ReleaseManifest::recordJson(release(running + 1, package)));
        // Padding after the signed envelope leaves payload and signature as they were, so length
        // is the one difference between the two rounds.
        manifest.resize(static_cast<std::size_t>(size), ' ');
        serveManifest(manifest);
        ASSERT_TRUE(finish(updates->check(true)));
        EXPECT_EQ(updates->available().has_value(), accepted);
    }
}

// A status of 404 or 500 is still an answer: it moves lastCheck() forward, unlike a failed
// connection. It says nothing about releases, however, so the known one stays, even while the user
// is told that the running version is the latest.
TEST_F(UpdateServiceTest, ErrorStatusesShowTheLatestMessageAndKeepTheKnownRelease) {
    const ReleaseInfo known = release(running + 1, package);
    knowNewerRelease(known, package);
    for (const int status : {404, 500}) {
        SCOPED_TRACE(status);
        defaults.setValue(serverUrlKey, server->url(QStringLiteral("status/%1").arg(status)).toString());
        // Moves the clock on from the previous check, or lastCheck() would already equal the
        // current time.
        time.advance(60);
        messages.clear();
        ASSERT_TRUE(finish(updates->check(true)));
        EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("Checking for updates…"), latestMessage()}));
        EXPECT_EQ(updates->available(), known);
        EXPECT_EQ(updates->lastCheck(), time.uptime());

        messages.clear();
        ASSERT_TRUE(finish(updates->check(false)));
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(UpdateServiceTest, UnreachableServiceIsNamedByItsBuiltInHostAndNotCountedAsAnswer) {
    // Listening without a port number makes the system pick a free one. After the close nobody
    // listens there, so a connection to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    defaults.setValue(serverUrlKey, QStringLiteral("https://127.0.0.1:%1/").arg(port));

    ASSERT_TRUE(finish(updates->check(true)));
    // The message names the built-in host although the request went to 127.0.0.1.
    EXPECT_EQ(messages,
              (std::vector<QString>{
                  QStringLiteral("Checking for updates…"),
                  QStringLiteral("Could not reach api.quillvoce.app. Check your internet connection.")}));
    // No earlier check was made in this test, so a value here would mean that the failed attempt
    // was counted as an answer.
    EXPECT_EQ(updates->lastCheck(), std::nullopt);

    messages.clear();
    ASSERT_TRUE(finish(updates->check(false)));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(updates->busy());
}

TEST_F(UpdateServiceTest, BackgroundChecksWaitTwelveHoursAfterAnAnswer) {
    publish(release(running, package), package);
    // Nothing has been answered yet, so the first background check is due at once.
    ASSERT_TRUE(finish(updates->checkIfDue()));
    const double answered = time.uptime();
    ASSERT_EQ(updates->lastCheck(), answered);

    // Twelve hours are 43,200 seconds. At 43,199.999 the call ends without a check, and the 0.001
    // added below reaches the limit exactly, which already counts as due.
    time.advance(43199.999);
    ASSERT_TRUE(finish(updates->checkIfDue()));
    EXPECT_EQ(updates->lastCheck(), answered);

    time.advance(0.001);
    ASSERT_TRUE(finish(updates->checkIfDue()));
    EXPECT_EQ(updates->lastCheck(), time.uptime()) << "twelve hours after the answer";

    // A check that reached nobody leaves the time alone, so the next background check tries again.
    const double lastAnswer = time.uptime();
    defaults.setValue(serverUrlKey, QStringLiteral("https://127.0.0.1:1/"));
    time.advance(43200);
    ASSERT_TRUE(finish(updates->checkIfDue()));
    EXPECT_EQ(updates->lastCheck(), lastAnswer);
    defaults.setValue(serverUrlKey, server->url(QStringLiteral("site/") + site).toString());
    // Now 43,201 seconds after the last answer. Had the failed attempt been counted, only one
    // second would have passed and this call would do nothing.
    time.advance(1);
    ASSERT_TRUE(finish(updates->checkIfDue()));
    EXPECT_EQ(updates->lastCheck(), time.uptime());
}

TEST_F(UpdateServiceTest, VerifiedPackageIsOpenedAndKept) {
    const ReleaseInfo known = release(running + 1, package);
    knowNewerRelease(known, package);
    std::vector<bool> busy;
    // Records the state at each change, so that going idle between the download and its
    // verification would show up as extra entries.
    QObject::connect(updates.get(), &UpdateService::busyChanged, [&] { busy.push_back(updates->busy()); });

    ASSERT_TRUE(finish(updates->install()));
    const QString path =
        QDir(UpdateService::downloadDirectory()).filePath(QStringLiteral("Quillvoce-2.0.deb"));
    EXPECT_EQ(opener.opened, std::vector<std::string>{path.toStdString()});
    EXPECT_EQ(messages, (std::vector<QString>{
                            QStringLiteral("Downloading Quillvoce 2.0…"),
                            QStringLiteral("Checking the download…"),
                            QStringLiteral("Installer opened. Follow its steps. It quits Quillvoce before it "
                                           "installs the update."),
                        }));
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    // Guards the index below, which takes the last but one entry.
    ASSERT_GE(progress.size(), 3u);
    // Progress starts at 0, reaches 1 and is then withdrawn, so the last value is nullopt and the
    // full bar comes just before it.
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress[progress.size() - 2], 1.0);
    EXPECT_EQ(progress.back(), std::nullopt);
    expectIdle();
    EXPECT_EQ(packagesLeft(), QStringList{QStringLiteral("Quillvoce-2.0.deb")});
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), package);
    // Opening the installer does not mean that the update was installed, so the release stays on
    // offer.
    EXPECT_EQ(updates->available(), known);
}

TEST_F(UpdateServiceTest, WithoutAnInstallerItSaysHowToInstallWithApt) {
    knowNewerRelease(release(running + 1, package), package);
    // Makes the fake opener report that nothing opened the file.
    opener.answer = false;
    ASSERT_TRUE(finish(updates->install()));
    const QString path =
        QDir(UpdateService::downloadDirectory()).filePath(QStringLiteral("Quillvoce-2.0.deb"));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(),
              QStringLiteral("No installer could open the update. To install it, run: sudo apt install ") +
                  path);
    // The package has to stay, because the command in the message names its path.
    EXPECT_EQ(packagesLeft(), QStringList{QStringLiteral("Quillvoce-2.0.deb")});
    expectIdle();
}

TEST_F(UpdateServiceTest, PackagesThatDoNotMatchAreDeletedAndNothingIsOpened) {
    const QString mismatch = QStringLiteral(
        "The download did not match the published file. Nothing was installed. Try again later.");
    // The first package is one byte longer than the signed 3,145,745. The second has the right
    // length but differs in each byte, so only the digest can tell.
    const struct {
        const char* name;
        QByteArray served;
    } rows[] = {
        {"wrong size", package + "x"},
        {"right size, wrong digest", packageBytes(package.size(), 'Q')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        updates = makeService(signer.publicKey());
        const ReleaseInfo known = release(running + 1, package);
        knowNewerRelease(known, row.served);
        ASSERT_TRUE(finish(updates->install()));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), mismatch);
        EXPECT_TRUE(opener.opened.empty());
        EXPECT_EQ(packagesLeft(), QStringList());
        // The release stays known, so the user can try the download again.
        EXPECT_EQ(updates->available(), known);
        expectIdle();
    }
}

TEST_F(UpdateServiceTest, ADownloadLongerThanThePublishedSizeIsCutOffAtThatSize) {
    // A server that sends the package and then goes on sending for ever: only the signed size is taken.
    const ReleaseInfo known = release(running + 1, package);
    // The manifest is served without publish(), which would also put an ordinary package at the
    // address that the endless one is to answer.
    serveManifest(signer.manifest(ReleaseManifest::recordJson(known)));
    ASSERT_TRUE(server->addSiteFile(site + QStringLiteral("downloads/Quillvoce-2.0.deb.endless"), package));
    ASSERT_TRUE(finish(updates->check(false)));
    ASSERT_EQ(updates->available(), known);
    ASSERT_TRUE(finish(updates->install()));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(),
              QStringLiteral(
                  "The download did not match the published file. Nothing was installed. Try again later."));
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(packagesLeft(), QStringList());
    expectIdle();
    // What the server got out before the transfer ended: the package and what the buffers between took.
    const QString sent = site + QStringLiteral("downloads/Quillvoce-2.0.deb.sent");
    // The server notes the amount on its own side of the connection, possibly after the client has
    // finished, so the test waits for the file to appear.
    ASSERT_TRUE(test::eventually([&] { return server->siteFile(sent).has_value(); }));
    // The 32 MiB allow for data already under way when the client stopped. The limit is 3,145,745
    // + 33,554,432 = 36,700,177 bytes, which an endless transfer would pass if it were not cut
    // off.
    EXPECT_LT(server->siteFile(sent)->toLongLong(), package.size() + 32 * 1024 * 1024);
}

// A web service that speaks plain HTTP and answers every request with `body`; it counts the requests.
class PlainHttpServer {
  public:
    explicit PlainHttpServer(QByteArray body) : body_(std::move(body)) {
        server_.listen(QHostAddress::LocalHost);
        // One signal can stand for several waiting connections, hence the loop. The count goes up
        // when a connection is accepted, before anything is read from it, so a count of zero means
        // that nobody even connected.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++requests;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body_.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body_);
                    socket->disconnectFromHost();
                });
                // Frees the socket once its connection has ended; otherwise it would stay until
                // the server object goes.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()) + path;
    }
    int requests = 0;

  private:
    QByteArray body_;
    QTcpServer server_;
};

TEST_F(UpdateServiceTest, AServiceOverPlainHttpIsNeverAsked) {
    // A plain-HTTP service that would announce a newer release, signed as it should be.
    const std::vector<std::uint8_t> manifest =
        signer.manifest(ReleaseManifest::recordJson(release(running + 1, package)));
    PlainHttpServer plain(
        QByteArray(reinterpret_cast<const char*>(manifest.data()), static_cast<qsizetype>(manifest.size())));
    const QString unreachable =
        QStringLiteral("Could not reach api.quillvoce.app. Check your internet connection.");

    // Set as the service's address.
    defaults.setValue(serverUrlKey, plain.url(QString()));
    ASSERT_TRUE(finish(updates->check(true)));
    EXPECT_EQ(messages.back(), unreachable);
    EXPECT_EQ(updates->available(), std::nullopt);

    // Reached by a redirect of the HTTPS service's manifest.
    defaults.setValue(serverUrlKey, server->url(QStringLiteral("site/") + site).toString());
    // Now the first request goes over HTTPS and succeeds in reaching the server; it is the
    // redirect's target that must not be followed.
    ASSERT_TRUE(server->addSiteFile(site + QStringLiteral("api/app/latest.redirect"),
                                    plain.url(QStringLiteral("api/app/latest")).toUtf8()));
    ASSERT_TRUE(finish(updates->check(true)));
    EXPECT_EQ(messages.back(), unreachable);
    EXPECT_EQ(updates->available(), std::nullopt);
    // Covers both attempts: the messages alone would not show whether a connection was made before
    // the service gave up.
    EXPECT_EQ(plain.requests, 0);
}

TEST_F(UpdateServiceTest, AnInstallationStartsFromAnEmptyUpdatesFolder) {
    knowNewerRelease(release(running + 1, package), package);
    // A folder and a file are left behind, because clearing the updates folder has to deal with
    // both.
    ASSERT_TRUE(QDir().mkpath(UpdateService::downloadDirectory() + QStringLiteral("/old")));
    QFile stale(UpdateService::downloadDirectory() + QStringLiteral("/Quillvoce-1.9.deb"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(finish(updates->install()));
    // Lists folders as well, which packagesLeft() does not, so that a surviving `old` would be
    // noticed.
    EXPECT_EQ(QDir(UpdateService::downloadDirectory())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Quillvoce-2.0.deb")});
}

TEST_F(UpdateServiceTest, FailedDownloadsSayWhyAndLeaveNoPackage) {
    const ReleaseInfo known = release(running + 1, package);
    knowNewerRelease(known, package);

    struct Row {
        const char* name;
        std::function<void()> arrange;
        QString message;
    };
    QTemporaryDir elsewhere;
    // An ordinary file used as the caches folder makes creating a folder below it fail with the
    // system's "Not a directory".
    const QString notADirectory = elsewhere.filePath(QStringLiteral("file"));
    {
        QFile file(notADirectory);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Declared outside the rows so that the changed variable lasts through the installation and
    // the checks after it. It then stays set until the test ends, so a row added after that one
    // would also run without a usable caches folder.
    std::unique_ptr<test::ScopedEnvironmentVariable> cache;
    const Row rows[] = {
        {"served with 403",
         [&] {
             ASSERT_TRUE(
                 server->addSiteFile(site + QStringLiteral("downloads/Quillvoce-2.0.deb.status"), "403"));
         },
         QStringLiteral("The download failed: The server did not send the file (HTTP 403).")},
        {"caches folder cannot be made",
         [&] {
             cache = std::make_unique<test::ScopedEnvironmentVariable>("XDG_CACHE_HOME",
                                                                       notADirectory.toStdString());
         },
         QStringLiteral("The download failed: Not a directory")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        messages.clear();
        progress.clear();
        ASSERT_TRUE(finish(updates->install()));
        EXPECT_EQ(messages,
                  (std::vector<QString>{QStringLiteral("Downloading Quillvoce 2.0…"), row.message}));
        EXPECT_TRUE(opener.opened.empty());
        EXPECT_EQ(packagesLeft(), QStringList());
        EXPECT_EQ(updates->available(), known);
        // The progress is withdrawn after a failure too, and no bar is left standing.
        EXPECT_EQ(progress.back(), std::nullopt);
        expectIdle();
    }
}

TEST_F(UpdateServiceTest, RequestsWhileBusyOrWithoutAReleaseChangeNothing) {
    // No release is known yet, so this ends without a message or any progress.
    ASSERT_TRUE(finish(updates->install()));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(progress.empty());

    knowNewerRelease(release(running + 1, package), package);
    const double lastCheck = *updates->lastCheck();
    // Puts the time well past the next due check, so that checkIfDue() below has no other reason
    // than the running installation to do nothing.
    time.advance(UpdateService::dueInterval * 2);
    // A QCoro task starts at the call and runs up to its first wait, so the service is busy before
    // the event loop turns.
    QCoro::Task<> installation = updates->install();
    ASSERT_TRUE(updates->busy());
    const std::vector<QString> before = messages;
    // The plus turns each lambda into a plain function pointer. Lambdas have types of their own,
    // and the list needs one common type.
    for (auto request :
         {+[](UpdateService& s) { return s.check(true); }, +[](UpdateService& s) { return s.check(false); },
          +[](UpdateService& s) { return s.checkIfDue(); }, +[](UpdateService& s) { return s.install(); }}) {
        QCoro::Task<> dropped = request(*updates);
        // Ready without an event loop having run: the request returned at once and was not queued
        // behind the installation.
        EXPECT_TRUE(dropped.isReady());
    }
    EXPECT_EQ(messages, before);
    EXPECT_EQ(updates->lastCheck(), lastCheck);
    ASSERT_TRUE(finish(std::move(installation)));
    // One opened file in all, so the second install() was dropped for good and not carried out
    // later.
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(UpdateServiceTest, GoingAwayDuringADownloadEndsItQuietly) {
    knowNewerRelease(release(running + 1, package), package);
    QCoro::Task<> installation = updates->install();
    ASSERT_TRUE(updates->busy());
    // Destroys the service while its coroutine is waiting for the download. The task is held by
    // the test and must still come to an end, or finish() would return false.
    updates.reset();
    ASSERT_TRUE(finish(std::move(installation)));
    EXPECT_TRUE(opener.opened.empty());
    // The part already downloaded is gone as well. From here on `updates` is null, so expectIdle()
    // cannot be used.
    EXPECT_EQ(packagesLeft(), QStringList());
}

} // namespace
} // namespace quillvoce
