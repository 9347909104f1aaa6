#include "app/models/TrailingDigest.h"

#include "TestModels.h"
#include "app/models/FileDigest.h"
#include "app/models/ModelStoreError.h"

#include <QFile>
#include <QTemporaryFile>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using test::TestModels;

// A file written piece by piece while the digest trails it.
class TrailingDigestTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(file.open()); }

    void append(const QByteArray& bytes) {
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush());
    }

    QTemporaryFile file;
};

TEST_F(TrailingDigestTest, DigestIsOfExactlyTheBytesWrittenAcrossChunks) {
    constexpr qsizetype chunk = FileDigest::chunkSize;
    QByteArray contents(chunk * 2 + 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<char>((i * 131) ^ (i >> 9));
    }
    for (const DigestAlgorithm algorithm : {DigestAlgorithm::sha256, DigestAlgorithm::sha1}) {
        ASSERT_TRUE(file.resize(0));
        ASSERT_TRUE(file.seek(0));
        TrailingDigest digest(algorithm, file.handle());
        qsizetype written = 0;
        // Pieces that end on, before and after the digest's own chunks.
        for (const qsizetype piece : {qsizetype{1}, chunk - 1, chunk, qsizetype{4}}) {
            append(contents.mid(written, piece));
            written += piece;
            digest.written(written);
        }
        ASSERT_EQ(written, contents.size());
        const Result<QString> result = digest.finish(written).result();
        ASSERT_TRUE(result.hasValue());
        EXPECT_EQ(result.value(), TestModels::hexDigest(algorithm, contents));
    }
}

TEST_F(TrailingDigestTest, AFileShorterThanItsWriterSaidFailsVerification) {
    append("only these bytes");
    TrailingDigest digest(DigestAlgorithm::sha256, file.handle());
    const Result<QString> result = digest.finish(file.size() + 1).result();
    ASSERT_TRUE(result.isError());
    EXPECT_TRUE(result.error().is(ModelStoreError::invalidDownload));
}

// A transfer that fails or is cancelled drops its digest while the digest waits for more bytes: that
// must end its thread, not wait for bytes that never come.
TEST_F(TrailingDigestTest, DroppedWhileWaitingForBytesItEnds) {
    append("some bytes");
    auto dropped = std::async(std::launch::async, [this] {
        TrailingDigest digest(DigestAlgorithm::sha1, file.handle());
        digest.written(file.size());
    });
    EXPECT_EQ(dropped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

} // namespace
} // namespace quillvoce
