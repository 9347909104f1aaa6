/*
 * Runs real transfers against the HTTPS test server and checks the digest or error they end with,
 * the progress values reported on the way and the files left in the directory. The tests go
 * through fetch(), which turns an event loop until the transfer has delivered its result and
 * gathers the progress in a member. That member and the destination file outlast a single fetch,
 * so a test that judges several transfers by them clears them in between.
 */
#include "app/models/DownloadProgress.h"

#include "HttpsServerEnvironment.h"
#include "PlainHttpServer.h"
#include "TestLoop.h"
#include "TestModels.h"
#include "app/models/ModelStoreError.h"
#include "app/runtime/CancellationSource.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace quillvoce {
namespace {

using test::HttpsTestServer;
using test::TestLoop;
using test::TestModels;

// The one name the body is served under; the part of the path before it, such as "static/" or
// "slow/", picks how the server answers.
const QString fileName = QStringLiteral("transfer.bin");

class DownloadProgressTest : public testing::Test {
  protected:
    // The server is shared by the whole test program, so only this fixture's body is added here. A
    // failed ASSERT in SetUp makes gtest skip the test itself, which is why the tests use `server`
    // without a null check.
    void SetUp() override {
        server = test::httpsServer();
        ASSERT_TRUE(server);
        ASSERT_TRUE(server->addFile(fileName, body));
    }

    // Runs one transfer to its end; answers the digest of what it wrote. `onProgress` runs after each
    // progress value is recorded.
    Result<QString> fetch(const QUrl& address, std::int64_t expectedBytes, CancellationToken token = {},
                          std::optional<QSslConfiguration> tls = std::nullopt,
                          std::chrono::milliseconds idleTimeout = std::chrono::seconds(60),
                          DigestAlgorithm algorithm = DigestAlgorithm::sha256) {
        // Without a `tls` argument the transfer trusts the test server's own authority. Passing a
        // configuration replaces that trust altogether, which is how a row below gets an untrusted
        // certificate.
        DownloadProgress transfer(
            expectedBytes,
            [this](double fraction) {
                // Recorded before the hook runs, so a hook that cancels the transfer still leaves
                // behind the value that set it off.
                progress.push_back(fraction);
                if (onProgress) {
                    onProgress();
                }
            },
            tls.value_or(server->trustingTestCa()), idleTimeout);
        std::optional<Result<QString>> outcome;
        TestLoop loop;
        transfer.fetch(address, destination, algorithm, std::move(token))
            .then([&outcome, &loop](Result<QString> result) {
                outcome = std::move(result);
                loop.quit();
            });
        // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(loop.run());
        // If the loop stopped without a result, the caller gets an ordinary error to report and
        // the empty optional is never read.
        return outcome.value_or(
            Result<QString>(Error(ErrorDomain::system, 0, QStringLiteral("never ended"))));
    }

    // The destination starts with a dot, so without QDir::Hidden a leftover would not be listed
    // and the checks for an empty directory would pass wrongly.
    QStringList filesLeft() const {
        return QDir(directory.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QByteArray downloaded() const {
        QFile file(destination);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Strictly rising, so a percent reported twice fails as well. The comparison has to allow for
    // floating point: 0.29 * 100.0 comes out just below 29, which EXPECT_DOUBLE_EQ accepts and an
    // exact comparison would not.
    static void expectWholePercentsRising(const std::vector<double>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_GE(values[i], 0.0);
            EXPECT_LE(values[i], 1.0);
            EXPECT_DOUBLE_EQ(values[i] * 100.0, std::round(values[i] * 100.0)) << values[i];
            if (i > 0) {
                EXPECT_GT(values[i], values[i - 1]);
            }
        }
    }

    HttpsTestServer* server = nullptr;
    const QByteArray body = TestModels::contents(WhisperModel::turbo);
    // Declared before `destination`, whose initialiser asks for its path; members are built in the
    // order of their declaration.
    QTemporaryDir directory;
    // Hidden, like the staging file the store downloads into.
    const QString destination = QDir(directory.path()).filePath(QStringLiteral(".staging.partial"));
    std::vector<double> progress;
    std::function<void()> onProgress;
};

// With the digest of the body alone: a redirect's own body is not part of it.
TEST_F(DownloadProgressTest, DeliversTheBodyWithWholePercentProgress) {
    const QUrl direct = server->url(QStringLiteral("static/") + fileName);
    // The target is percent-encoded because it travels as the value of a query parameter; its own
    // ":" and "/" must not be taken for parts of the outer address.
    const QUrl redirected =
        server->url(QStringLiteral("redirect?to=") + QUrl::toPercentEncoding(direct.toString()));
    const struct {
        QUrl address;
        DigestAlgorithm algorithm;
    } rows[] = {
        {direct, DigestAlgorithm::sha256},
        {redirected, DigestAlgorithm::sha256},
        {direct, DigestAlgorithm::sha1},
    };
    for (const auto& row : rows) {
        const QUrl& address = row.address;
        SCOPED_TRACE(address.toString().toStdString());
        progress.clear();
        const Result<QString> result =
            fetch(address, body.size(), {}, std::nullopt, std::chrono::seconds(60), row.algorithm);
        ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
        EXPECT_EQ(result.value(), TestModels::hexDigest(row.algorithm, body));
        EXPECT_EQ(downloaded(), body);
        EXPECT_EQ(filesLeft(), QStringList{QFileInfo(destination).fileName()});
        ASSERT_FALSE(progress.empty());
        expectWholePercentsRising(progress);
        EXPECT_EQ(progress.back(), 1.0);
        // Removed so that the next row cannot pass on the file this one wrote.
        ASSERT_TRUE(QFile::remove(destination));
    }
}

// The whole body against a size it fills to over 99.5 percent: progress says 99, not 100, until all has
// come.
TEST_F(DownloadProgressTest, ProgressIsTruncatedToWholePercent) {
    // With a body of 100000 bytes this gives 100300. The body is then 99.7 percent of it:
    // truncated 99, rounded 100.
    const std::int64_t expected = body.size() * 1000 / 997;
    // Guards the arithmetic against a change of the test body. With only 100 bytes, `expected`
    // would come out as 100 too, the transfer would truly reach 100 percent and the test would
    // show nothing about truncation.
    ASSERT_EQ(body.size() * 100 / expected, 99);
    ASSERT_GE(body.size() * 1000 / expected, 995) << "rounding would give 100";
    const Result<QString> result = fetch(server->url(QStringLiteral("static/") + fileName), expected);
    ASSERT_TRUE(result.hasValue());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 0.99);
}

// The list holds exactly one value: the first data reports 0.0 although nothing has risen yet, and
// later data in the same percent adds no second entry. The result is a value even though most of
// the expected bytes never came, so a short body is not an error at this level.
TEST_F(DownloadProgressTest, FirstDataAlwaysReportsEvenZeroPercent) {
    // Against a size a thousand times the body, the whole body stays below one percent.
    const Result<QString> result =
        fetch(server->url(QStringLiteral("static/") + fileName), body.size() * 1000);
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(progress, std::vector<double>{0.0});
}

TEST_F(DownloadProgressTest, ALongerBodyIsCutOffAtTheExpectedSizeAndLeavesNothing) {
    // 4096 bytes more than expected: the transfer ends before they are written.
    const Result<QString> result = fetch(server->url(QStringLiteral("extra/") + fileName), body.size());
    // The counterpart to the short bodies above: the expected size is a ceiling, and going past it
    // fails the transfer and removes what was already written.
    ASSERT_TRUE(result.isError());
    EXPECT_TRUE(result.error().is(ModelStoreError::invalidDownload));
    EXPECT_EQ(filesLeft(), QStringList());
}

TEST_F(DownloadProgressTest, FailuresLeaveNothingBehind) {
    // It offers the right body, so a transfer that did speak plain HTTP would succeed and fail its
    // row here, besides showing up in the connection count at the end.
    test::PlainHttpServer plain(body);
    ASSERT_TRUE(plain.listen());
    const QString invalid = description(ModelStoreError::invalidDownload);
    // A row without `message` expects an error of the network library, whose wording is not pinned
    // down; a row without `tls` trusts the test authority.
    const struct {
        const char* name;
        QUrl address;
        std::optional<QString> message;
        std::optional<QSslConfiguration> tls;
    } rows[] = {
        {"not found", server->url(QStringLiteral("status/404")), httpError(404).description, std::nullopt},
        {"server error", server->url(QStringLiteral("status/500")), httpError(500).description, std::nullopt},
        // Success, but not the whole file.
        {"no content", server->url(QStringLiteral("status/204")), httpError(204).description, std::nullopt},
        {"partial content", server->url(QStringLiteral("status/206")), httpError(206).description,
         std::nullopt},
        {"unknown path", server->url(QStringLiteral("nothing/") + fileName), httpError(404).description,
         std::nullopt},
        {"redirect to plain HTTP that would answer 200",
         server->url(QStringLiteral("redirect?to=") +
                     QUrl::toPercentEncoding(plain.url(QStringLiteral("static/") + fileName).toString())),
         invalid, std::nullopt},
        {"plain HTTP address", plain.url(QStringLiteral("static/") + fileName), invalid, std::nullopt},
        {"connection dropped half-way", server->url(QStringLiteral("truncated/") + fileName), std::nullopt,
         std::nullopt},
        {"certificate from an authority the system does not trust",
         server->url(QStringLiteral("static/") + fileName), std::nullopt,
         QSslConfiguration::defaultConfiguration()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<QString> result = fetch(row.address, body.size(), {}, row.tls);
        ASSERT_TRUE(result.isError());
        if (row.message) {
            EXPECT_EQ(result.error().description, *row.message);
        } else {
            // The network library's own account of the failure.
            EXPECT_EQ(result.error().domain, ErrorDomain::network);
            EXPECT_FALSE(result.error().description.isEmpty());
        }
        EXPECT_EQ(filesLeft(), QStringList());
    }
    // Plain HTTP is never spoken, not even to follow a redirect.
    EXPECT_EQ(plain.connections(), 0);
}

// The connection is made but no byte ever comes back, so the transfer is stuck in the TLS
// handshake, before any HTTP. The idle limit has to cover that stretch too. 200 ms in place of the
// default 60 s keeps the test short.
TEST_F(DownloadProgressTest, AServerThatFallsSilentTimesOut) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QUrl address(QStringLiteral("https://127.0.0.1:%1/%2").arg(silent.serverPort()).arg(fileName));
    const Result<QString> result =
        fetch(address, body.size(), {}, std::nullopt, std::chrono::milliseconds(200));
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.error().description, QStringLiteral("The request timed out."));
    EXPECT_EQ(filesLeft(), QStringList());
}

TEST_F(DownloadProgressTest, CancellationAtAnyMomentLeavesNothingBehind) {
    const QUrl slow = server->url(QStringLiteral("slow/") + fileName);
    // Cancelled before the transfer begins: not even a zero percent may be reported.
    CancellationSource before;
    before.cancel();
    EXPECT_TRUE(fetch(slow, body.size(), before.token()).isCancelled());
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(filesLeft(), QStringList());

    // During the transfer, from the main thread and from another one.
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "another thread" : "main thread");
        progress.clear();
        CancellationSource during;
        // The hook refers to this round's source, so it is good for this round only; the next
        // round sets a new one before it fetches.
        onProgress = [&during, otherThread] {
            if (otherThread) {
                // The join makes cancel() finish before the progress callback returns, so both
                // rounds cancel at the same point of the transfer. The thread works on a copy of
                // the source, which has to reach the same token.
                std::thread([during]() mutable { during.cancel(); }).join();
            } else {
                during.cancel();
            }
        };
        EXPECT_TRUE(fetch(slow, body.size(), during.token()).isCancelled());
        // Shows that the cancellation really struck during the transfer and not before its first
        // data.
        EXPECT_FALSE(progress.empty());
        EXPECT_EQ(filesLeft(), QStringList());
    }
}

} // namespace
} // namespace quillvoce
