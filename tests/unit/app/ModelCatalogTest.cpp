/*
 * Checks ModelCatalog, which holds an expected size, digest algorithm and digest for each model.
 * Files written to a temporary directory go through its three tests: hasExpectedSize() looks at
 * size and kind of file, verify() compares the size and then a digest read from the file, and
 * verifyWritten() takes a digest its caller already has. The fixture's `catalog` describes the
 * contents that TestModels makes up, while standard() describes the real models. A catalogue is
 * not changed in place; replacing() returns a changed copy.
 */
#include "app/models/ModelCatalog.h"

#include "TestModels.h"
#include "app/models/ModelStoreError.h"
#include "app/runtime/CancellationSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillvoce {
namespace {

using test::TestModels;

class ModelCatalogTest : public testing::Test {
  protected:
    QString path(const QString& name) const { return QDir(directory.path()).filePath(name); }

    // Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
    // returns one. If writing fails, the failure is recorded and the path is returned all the
    // same.
    QString write(const QString& name, const QByteArray& bytes) const {
        EXPECT_TRUE(TestModels::write(path(name), bytes));
        return path(name);
    }

    QTemporaryDir directory;
    const ModelCatalog catalog = TestModels::catalog();
};

TEST_F(ModelCatalogTest, ReplacingChangesOneModelOnly) {
    const ModelCatalog standard = ModelCatalog::standard();
    EXPECT_EQ(standard.check(WhisperModel::small).expectedSize, expectedSize(WhisperModel::small));
    EXPECT_EQ(standard.check(WhisperModel::small).algorithm, DigestAlgorithm::sha1);
    // Differs from the standard entry in its algorithm, SHA-256 instead of SHA-1, so the
    // comparison below cannot succeed by returning the old entry.
    const ModelFileCheck other{12, DigestAlgorithm::sha256, QStringLiteral("00")};
    const ModelCatalog changed = standard.replacing(WhisperModel::small, other);
    EXPECT_EQ(changed.check(WhisperModel::small), other);
    EXPECT_EQ(changed.check(WhisperModel::base), standard.check(WhisperModel::base));
    EXPECT_EQ(changed.check(WhisperModel::turbo), standard.check(WhisperModel::turbo));
}

TEST_F(ModelCatalogTest, OnlyARegularFileOfTheExactSizeHasTheExpectedSize) {
    const QByteArray genuine = TestModels::contents(WhisperModel::base);
    const QString exact = write(QStringLiteral("exact"), genuine);
    ASSERT_TRUE(QDir(directory.path()).mkdir(QStringLiteral("directory")));
    // The link points at the file of exactly the right size. A check that followed links, as
    // stat() does, would accept it, so this row tells the two apart.
    ASSERT_EQ(::symlink(QFile::encodeName(exact).constData(),
                        QFile::encodeName(path(QStringLiteral("link"))).constData()),
              0);
    // The files are written while this table is built, so they all exist before the loop starts.
    // The one named "empty" is used again after it.
    const struct {
        QString path;
        bool expected;
    } rows[] = {
        {exact, true},
        {write(QStringLiteral("longer"), genuine + 'x'), false},
        {write(QStringLiteral("shorter"), genuine.chopped(1)), false},
        {write(QStringLiteral("empty"), {}), false},
        {path(QStringLiteral("directory")), false},
        {path(QStringLiteral("missing")), false},
        // A link could be swapped for anything later; only the file itself counts.
        {path(QStringLiteral("link")), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(catalog.hasExpectedSize(WhisperModel::base, row.path), row.expected)
            << row.path.toStdString();
    }
    // The standard catalogue's sizes are hundreds of megabytes: an empty file is no model at all.
    for (const WhisperModel model : allCases<WhisperModel>()) {
        EXPECT_FALSE(ModelCatalog::standard().hasExpectedSize(model, path(QStringLiteral("empty"))));
    }
}

TEST_F(ModelCatalogTest, VerifyAcceptsTheGenuineFileWithEachModelsAlgorithm) {
    // Running through all models covers every digest algorithm the test catalogue uses. Each file
    // is also offered as a different model: base's file as small, and the others as base.
    for (const WhisperModel model : allCases<WhisperModel>()) {
        const QString file = write(TestModels::fileNameOf(model), TestModels::contents(model));
        EXPECT_TRUE(catalog.verify(model, file, {}).hasValue()) << rawValue(model);
        // Another model's file is not this one.
        const WhisperModel other = model == WhisperModel::base ? WhisperModel::small : WhisperModel::base;
        EXPECT_TRUE(catalog.verify(other, file, {}).error().is(ModelStoreError::invalidDownload));
    }
}

TEST_F(ModelCatalogTest, VerifyRejectsWhatIsNotTheModel) {
    const WhisperModel model = WhisperModel::turbo;
    QByteArray changed = TestModels::contents(model);
    // Flipping the lowest bit of the middle byte keeps the size as it was, so the size check
    // passes and only the digest can reject the file.
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 1);
    const ModelFileCheck& check = catalog.check(model);
    // The last two rows use a genuine file and alter the catalogue instead. Upper case fails
    // because digests are compared as text, case included. The last row reads the file that the
    // row before it wrote, so their order matters; size and digest are right there, and only the
    // algorithm is not.
    const struct {
        const char* name;
        ModelCatalog catalog;
        QString path;
    } rows[] = {
        {"one byte changed", catalog, write(QStringLiteral("changed"), changed)},
        {"one byte longer", catalog, write(QStringLiteral("longer"), TestModels::contents(model) + '\0')},
        {"digest written in upper case",
         catalog.replacing(model, {check.expectedSize, check.algorithm, check.expectedDigest.toUpper()}),
         write(QStringLiteral("genuine"), TestModels::contents(model))},
        {"digest of the other algorithm",
         catalog.replacing(model, {check.expectedSize, DigestAlgorithm::sha1, check.expectedDigest}),
         path(QStringLiteral("genuine"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<void> verified = row.catalog.verify(model, row.path, {});
        ASSERT_TRUE(verified.isError());
        EXPECT_TRUE(verified.error().is(ModelStoreError::invalidDownload));
    }
}

// A digest taken while the file was written decides with the file's size, as a digest read from it would.
TEST_F(ModelCatalogTest, VerifyWrittenNeedsTheExpectedSizeAndDigest) {
    const WhisperModel model = WhisperModel::small;
    const QByteArray genuine = TestModels::contents(model);
    const QString genuineDigest = catalog.check(model).expectedDigest;
    const QString file = write(QStringLiteral("genuine"), genuine);
    EXPECT_TRUE(catalog.verifyWritten(model, file, genuineDigest).hasValue());
    // Each row spoils one thing. The shorter file comes with the genuine digest, so it is the size
    // check that must reject it; the first two rows have the right file, so it is the digest
    // comparison. An absent file counts as an invalid download too, not as a separate error.
    const struct {
        const char* name;
        QString path;
        QString digest;
    } rows[] = {
        {"digest of other bytes", file, TestModels::hexDigest(DigestAlgorithm::sha1, genuine.chopped(1))},
        {"digest in upper case", file, genuineDigest.toUpper()},
        {"file of another size", write(QStringLiteral("shorter"), genuine.chopped(1)), genuineDigest},
        {"no file", path(QStringLiteral("missing")), genuineDigest},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(
            catalog.verifyWritten(model, row.path, row.digest).error().is(ModelStoreError::invalidDownload));
    }
}

// With cancellation already requested, the digest would answer "cancelled" the moment it started: a
// file of the wrong size is rejected before that, so it is never read.
TEST_F(ModelCatalogTest, SizeIsCheckedBeforeAnyReading) {
    CancellationSource source;
    source.cancel();
    const WhisperModel model = WhisperModel::small;
    const QString longer = write(QStringLiteral("longer"), TestModels::contents(model) + 'x');
    EXPECT_TRUE(catalog.verify(model, longer, source.token()).error().is(ModelStoreError::invalidDownload));
    const QString genuine = write(QStringLiteral("genuine"), TestModels::contents(model));
    // The same cancelled token with a file of the right size gets past the size check and does
    // report the cancellation. This shows that the token was in force for the longer file as well.
    EXPECT_TRUE(catalog.verify(model, genuine, source.token()).isCancelled());
}

} // namespace
} // namespace quillvoce
