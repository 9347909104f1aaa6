/*
 * Runs FileDigest::compute on files the tests create and checks all its outcomes used here: a hex
 * digest, an error with the system's message, and a cancelled result. Expected digests come from
 * fixed strings for short inputs and from TestModels::hexDigest, given the same bytes, for
 * patterned ones. Each test works in the fixture's temporary directory. The last test runs the
 * digest on a second thread and paces it through a pipe, so its order of writes, waiting and
 * cancelling matters.
 */
#include "app/models/FileDigest.h"

#include "TestModels.h"
#include "app/runtime/CancellationSource.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillvoce {
namespace {

using test::TestModels;

class FileDigestTest : public testing::Test {
  protected:
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(directory.path()).filePath(name);
        // A non-fatal check, because GoogleTest's fatal ones need a function returning void. The
        // path is returned even when the write failed.
        EXPECT_TRUE(TestModels::write(path, bytes));
        return path;
    }

    // GoogleTest builds a new fixture for each test, so file names cannot clash between tests, and
    // the directory is deleted with the fixture.
    QTemporaryDir directory;
};

TEST_F(FileDigestTest, KnownDigestsAreLowercaseHex) {
    struct Row {
        DigestAlgorithm algorithm;
        QByteArray contents;
        const char* digest;
    };
    const Row rows[] = {
        {DigestAlgorithm::sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestAlgorithm::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestAlgorithm::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {DigestAlgorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    // The rows reuse one file name, so each write must replace the earlier contents: the third row
    // expects an empty file where the second left "abc".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.digest);
        const Result<QString> digest =
            FileDigest::compute(row.algorithm, writeFile(QStringLiteral("known"), row.contents), {});
        ASSERT_TRUE(digest.hasValue());
        EXPECT_EQ(digest.value(), QLatin1String(row.digest));
    }
}

TEST_F(FileDigestTest, ChunkBoundariesDoNotChangeTheDigest) {
    // The models' chunk, and a small one of the caller's choosing.
    for (const std::size_t chunkBytes : {FileDigest::chunkSize, std::size_t{4099}}) {
        const auto chunk = static_cast<qsizetype>(chunkBytes);
        // Two and a half chunks plus one byte. For 4099 that is 10248 bytes: two full chunks and
        // 2050 bytes over.
        QByteArray pattern(chunk * 5 / 2 + 1, Qt::Uninitialized);
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            // The low byte of the product repeats every 256 bytes; the shifted term changes every
            // 512, so neighbouring blocks differ and reading one twice shows in the digest.
            pattern[i] = static_cast<char>((i * 131) ^ (i >> 9));
        }
        for (const qsizetype size : {chunk - 1, chunk, chunk + 1, 2 * chunk, pattern.size()}) {
            const QByteArray contents = pattern.left(size);
            // A non-ASCII name, as a models directory below a user's home may well have.
            const QString path = writeFile(QStringLiteral("модель ü %1.bin").arg(size), contents);
            for (const DigestAlgorithm algorithm : {DigestAlgorithm::sha256, DigestAlgorithm::sha1}) {
                SCOPED_TRACE(testing::Message() << "chunk " << chunk << " size " << size << " sha1 "
                                                << (algorithm == DigestAlgorithm::sha1));
                const Result<QString> digest = FileDigest::compute(algorithm, path, {}, chunkBytes);
                ASSERT_TRUE(digest.hasValue());
                EXPECT_EQ(digest.value(), TestModels::hexDigest(algorithm, contents));
            }
        }
    }
}

TEST_F(FileDigestTest, ReadErrorsCarryThePlatformMessage) {
    const struct {
        QString path;
        const char* message;
    } rows[] = {
        {QDir(directory.path()).filePath(QStringLiteral("missing")), "No such file or directory"},
        {directory.path(), "Is a directory"},
    };
    // On Linux a directory can be opened read-only and fails only when read, so the two rows can
    // fail at different steps.
    for (const auto& row : rows) {
        const Result<QString> digest = FileDigest::compute(DigestAlgorithm::sha256, row.path, {});
        ASSERT_TRUE(digest.isError());
        EXPECT_EQ(digest.error().description, QLatin1String(row.message));
    }
}

TEST_F(FileDigestTest, CancelledBeforehandReadsNothing) {
    CancellationSource source;
    source.cancel();
    // The file exists and is readable, so ignoring the token would produce a digest here, not an
    // error.
    const QString path = writeFile(QStringLiteral("model"), "contents");
    EXPECT_TRUE(FileDigest::compute(DigestAlgorithm::sha256, path, source.token()).isCancelled());
}

// The file is a pipe whose writer stays open, so a digest that kept reading after the cancellation
// would block for ever instead of answering.
TEST_F(FileDigestTest, CancellationStopsBetweenChunks) {
    const QString path = QDir(directory.path()).filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    CancellationSource source;
    // The token is copied into the task but the path is referenced. The future waits for its
    // thread when destroyed, and path is declared earlier, so it outlives the task even when an
    // assertion returns early.
    auto digest = std::async(std::launch::async, [&path, token = source.token()] {
        return FileDigest::compute(DigestAlgorithm::sha256, path, token);
    });
    // Opening a pipe for writing blocks until a reader has it open, so past this line the digest
    // thread has opened the file.
    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "a", 1), 1);
    // Once the first chunk is consumed the digest has passed its first cancellation check.
    int unread = 1;
    while (::ioctl(writer, FIONREAD, &unread) == 0 && unread > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    source.cancel();
    // Cancelling has to come before this write. The byte wakes a read blocked on the pipe; written
    // first, it could be consumed before the cancellation, leaving the digest blocked again.
    ASSERT_EQ(::write(writer, "b", 1), 1);
    // The result is kept and asserted after the close, which gives a reader still waiting its end
    // of file, so destroying the future cannot hang.
    const bool answered = digest.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    ::close(writer);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(digest.get().isCancelled());
}

} // namespace
} // namespace quillvoce
