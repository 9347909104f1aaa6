/*
 * Checks the update service's built-in public key and its comparison of a file on disk with an
 * announced size and SHA-256 digest. The tests on files work in a temporary directory and call the
 * comparison directly with a path, a size and a digest in hex. A mismatch is a value of false,
 * while a file that is not there is an error, and the tests keep these two answers apart.
 */
#include "app/updates/UpdateService.h"

#include "TestModels.h"
#include "core/Ed25519.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillvoce {
namespace {

using test::TestModels;

TEST(UpdateServiceKeyTest, BuiltInPublicKeyIsFortyFourBase64CharactersOfAnEd25519Key) {
    // Base64 turns every 3 bytes into 4 characters, so the 32 bytes of an Ed25519 key take 44 with
    // padding.
    EXPECT_EQ(UpdateService::publicKeyText.size(), 44u);
    EXPECT_EQ(UpdateService::publicKey().size(), Ed25519::publicKeySize);
}

class UpdateMatchesTest : public testing::Test {
  protected:
    QString write(const QByteArray& bytes) const {
        const QString path = QDir(directory.path()).filePath(QStringLiteral("Quillvoce-2.0.deb"));
        EXPECT_TRUE(TestModels::write(path, bytes));
        return path;
    }

    static QString sha256(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    QTemporaryDir directory;
};

TEST_F(UpdateMatchesTest, SizeAndDigestMustBothMatch) {
    // Across the 4 MiB chunk boundary.
    QByteArray bytes(UpdateService::hashChunkBytes + 1, Qt::Uninitialized);
    // The shifted term makes neighbouring blocks of 8192 bytes differ, which a plain count modulo
    // 256 would not.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i ^ (i >> 13));
    }
    const QString path = write(bytes);
    // The digest is compared as text, so the same digest in capitals must not match.
    QString upper = sha256(bytes).toUpper();
    const struct {
        const char* name;
        std::int64_t size;
        QString digest;
        bool matches;
    } rows[] = {
        {"size and digest", bytes.size(), sha256(bytes), true},
        {"one byte more announced", bytes.size() + 1, sha256(bytes), false},
        {"digest of the first chunk only", bytes.size(), sha256(bytes.left(UpdateService::hashChunkBytes)),
         false},
        {"digest in capitals", bytes.size(), upper, false},
    };
    for (const auto& row : rows) {
        const Result<bool> result = UpdateService::matches(path, row.size, row.digest, {});
        ASSERT_TRUE(result.hasValue()) << row.name;
        EXPECT_EQ(result.value(), row.matches) << row.name;
    }
}

// A pipe without a writer blocks whoever opens it for reading, so only a size check that comes first
// answers at all.
TEST_F(UpdateMatchesTest, FileOfAnotherSizeIsNotRead) {
    const QString path = QDir(directory.path()).filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    auto answer = std::async(std::launch::async, [&path] {
        return UpdateService::matches(path, 5, QString(64, QLatin1Char('0')), {});
    });
    const bool answered = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!answered) {
        // Lets a reader that is stuck in the pipe go, so that the test fails instead of hanging.
        ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    ASSERT_TRUE(answered);
    const Result<bool> result = answer.get();
    ASSERT_TRUE(result.hasValue());
    EXPECT_FALSE(result.value());
}

TEST_F(UpdateMatchesTest, MissingFileIsAnErrorWithThePlatformsText) {
    const Result<bool> result =
        UpdateService::matches(QDir(directory.path()).filePath(QStringLiteral("gone")), 1, QString(), {});
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.error().description, QStringLiteral("No such file or directory"));
}

} // namespace
} // namespace quillvoce
