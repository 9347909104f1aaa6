/*
 * Drives the release tool through its command line and judges it by exit code, output and the
 * files it leaves. Each test works in a temporary directory that holds a freshly made Debian
 * package. Keys come from the tool's new-key command or from openssl, and a signed release is read
 * back with the program's own ReleaseInfo::verified under the public key the tool prints. The
 * refusals share one table, where a row names the exit code and a part of the error to expect.
 */
#include "ReleaseToolProcess.h"
#include "TestDebianPackage.h"
#include "core/Base64.h"
#include "core/ReleaseInfo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <sys/stat.h>

namespace quillvoce {
namespace {

using test::ReleaseToolRun;
using test::runReleaseTool;

// An unopened file reads as empty, so comparing a missing file with real package bytes fails the
// test without a separate check.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The span borrows the array's memory and copies nothing, so the array must outlive it; callers
// pass a named variable.
std::span<const std::uint8_t> bytesOf(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

// GoogleTest builds a new fixture for each test, so keys and output of one test are not there for
// the next.
class ReleaseToolTest : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test goes on with an empty
    // package path.
    void SetUp() override {
        package = test::makeDebianPackage(directory.path(), QStringLiteral("quillvoce_2.1_amd64.deb"));
        ASSERT_FALSE(package.isEmpty());
    }

    QString path(const QString& name) const { return QDir(directory.path()).filePath(name); }

    // A private key made by `openssl genpkey -algorithm ALGORITHM [OPTIONS]`; empty after a failure.
    QString opensslKeyFile(const QString& name, const QStringList& algorithmAndOptions) const {
        // The algorithm's name must come first in the list, as it directly follows -algorithm; its
        // options come next, before -out.
        const QString file = path(name);
        const QStringList arguments = QStringList{QStringLiteral("genpkey"), QStringLiteral("-algorithm")}
                                      << algorithmAndOptions << QStringLiteral("-out") << file;
        // execute() returns a negative number when openssl cannot be started or crashes, so that
        // too gives the empty name callers assert against.
        return QProcess::execute(QStringLiteral("openssl"), arguments) == 0 ? file : QString();
    }

    // The public key the tool prints for a key file, decoded.
    std::optional<std::vector<std::uint8_t>> publicKeyOf(const QString& keyFile) const {
        const ReleaseToolRun run = runReleaseTool({QStringLiteral("public-key"), keyFile});
        // An ASSERT needs a function returning void, so a failed run is only recorded here and
        // callers check the decoded value themselves.
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return Base64::decode(run.out.trimmed().toStdString());
    }

    // Removed with everything in it when the fixture is destroyed.
    QTemporaryDir directory;
    QString package;
};

TEST_F(ReleaseToolTest, NewKeyIsPrivateNeverOverwrittenAndPrintsItsPublicHalf) {
    const QString keyFile = path(QStringLiteral("release.pem"));
    const ReleaseToolRun made = runReleaseTool({QStringLiteral("new-key"), keyFile});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString printed = made.out.trimmed();
    // 32 bytes take 44 Base64 characters: ten groups of three bytes give 40, and the last two
    // bytes give four more, padding included.
    EXPECT_EQ(printed.size(), 44);
    const auto decoded = Base64::decode(printed.toStdString());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), 32u);
    // The key printed when the file was made must be the one derived later from the file alone.
    EXPECT_EQ(publicKeyOf(keyFile), decoded);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
    // The mask drops the file type from st_mode, leaving the permission bits: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Read before the second run, so that a refusal that still touched the file would show as a
    // difference.
    const QByteArray key = contents(keyFile);
    const ReleaseToolRun again = runReleaseTool({QStringLiteral("new-key"), keyFile});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("never overwritten"))) << again.err.toStdString();
    EXPECT_EQ(contents(keyFile), key);
}

// What the tool signs is what the program accepts, with keys it made and with keys made by openssl.
TEST_F(ReleaseToolTest, SignedReleaseVerifiesWithTheProgramsOwnVerification) {
    const QString toolKey = path(QStringLiteral("tool.pem"));
    ASSERT_EQ(runReleaseTool({QStringLiteral("new-key"), toolKey}).exitCode, 0);
    const QString opensslKey = opensslKeyFile(QStringLiteral("openssl.pem"), {QStringLiteral("ed25519")});
    ASSERT_FALSE(opensslKey.isEmpty());
    const QByteArray packageBytes = contents(package);
    const std::string sha256 =
        QCryptographicHash::hash(packageBytes, QCryptographicHash::Sha256).toHex().toStdString();

    // The first row lets the version name the download and gives notes with quotes, a line break
    // and non-ASCII text, which must come back unchanged. The second names the file with --file
    // and gives no notes, so std::nullopt is expected.
    const struct {
        QString keyFile;
        QStringList extra;
        ReleaseInfo expected;
    } rows[] = {
        {toolKey,
         {QStringLiteral("--notes"), QStringLiteral("Faster \"recognition\" – 更快\nand fixes")},
         {"2.1", 42, "Quillvoce-2.1.deb", packageBytes.size(), sha256,
          "Faster \"recognition\" – 更快\nand fixes"}},
        {opensslKey,
         {QStringLiteral("--file"), QStringLiteral("Quillvoce-2.1-beta.1.deb")},
         {"2.1", 42, "Quillvoce-2.1-beta.1.deb", packageBytes.size(), sha256, std::nullopt}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected.file);
        // Each row signs into a directory of its own, so the listing below sees one release only.
        const QString out = path(QString::fromStdString(row.expected.file) + QStringLiteral(".site"));
        const ReleaseToolRun signedRelease = runReleaseTool(
            QStringList{QStringLiteral("sign"), QStringLiteral("--key"), row.keyFile,
                        QStringLiteral("--version"), QStringLiteral("2.1"), QStringLiteral("--build"),
                        QStringLiteral("42"), QStringLiteral("--out"), out}
            << row.extra << package);
        ASSERT_EQ(signedRelease.exitCode, 0) << signedRelease.err.toStdString();

        const auto key = publicKeyOf(row.keyFile);
        ASSERT_TRUE(key);
        const QByteArray manifest = contents(QDir(out).filePath(QStringLiteral("api/app/latest")));
        EXPECT_EQ(ReleaseInfo::verified(bytesOf(manifest), *key), row.expected) << manifest.toStdString();
        // The package is published byte for byte, but under the release's name:
        // quillvoce_2.1_amd64.deb becomes downloads/Quillvoce-2.1.deb in the first row.
        EXPECT_EQ(contents(QDir(out).filePath(QStringLiteral("downloads/") +
                                              QString::fromStdString(row.expected.file))),
                  packageBytes);
        // entryList() sorts by name, so the order is fixed. The extra parentheses keep the macro
        // from splitting the braced list at its comma.
        EXPECT_EQ(QDir(out).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  (QStringList{QStringLiteral("api"), QStringLiteral("downloads")}));
    }
}

// Each row departs in one argument from a command with a usable key, version, build and package,
// so the expected message can be traced to that argument.
TEST_F(ReleaseToolTest, RefusesWhatCannotBeAReleaseAndWritesNothing) {
    const QString keyFile = path(QStringLiteral("release.pem"));
    ASSERT_EQ(runReleaseTool({QStringLiteral("new-key"), keyFile}).exitCode, 0);
    const QString rsaKey =
        opensslKeyFile(QStringLiteral("rsa.pem"), {QStringLiteral("rsa"), QStringLiteral("-pkeyopt"),
                                                   QStringLiteral("rsa_keygen_bits:1024")});
    // Without this check a failed openssl run would leave an empty path, and the row would no
    // longer test a readable key of the wrong kind.
    ASSERT_FALSE(rsaKey.isEmpty());
    const QString notAPackage = path(QStringLiteral("notes.txt"));
    {
        // The inner scope closes the file, which writes out its buffer before the tool reads it.
        // The text starts with the ar archive signature that Debian packages also have, so those
        // first bytes alone must not be enough.
        QFile file(notAPackage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("!<arch>\nnot a Debian package");
    }
    const struct {
        const char* name;
        QString keyFile;
        QString version;
        QString build;
        QStringList extra;
        QString package;
        // 2 for the build number that does not parse, 1 for the other refusals.
        int exitCode;
        const char* says;
    } rows[] = {
        {"version that cannot name the file",
         keyFile,
         QStringLiteral("2.1 beta"),
         QStringLiteral("42"),
         {},
         package,
         1,
         "cannot be the package's name"},
        {"file name of the Debian archive",
         keyFile,
         QStringLiteral("2.1"),
         QStringLiteral("42"),
         {QStringLiteral("--file"), QStringLiteral("quillvoce_2.1_amd64.deb")},
         package,
         1,
         "cannot be the package's name"},
        {"not a Debian package",
         keyFile,
         QStringLiteral("2.1"),
         QStringLiteral("42"),
         {},
         notAPackage,
         1,
         "is not a Debian package"},
        {"missing package",
         keyFile,
         QStringLiteral("2.1"),
         QStringLiteral("42"),
         {},
         path(QStringLiteral("gone.deb")),
         1,
         "is not a file"},
        {"RSA key",
         rsaKey,
         QStringLiteral("2.1"),
         QStringLiteral("42"),
         {},
         package,
         1,
         "not an Ed25519 key"},
        {"missing key",
         path(QStringLiteral("none.pem")),
         QStringLiteral("2.1"),
         QStringLiteral("42"),
         {},
         package,
         1,
         "Cannot read"},
        {"build that is not a whole number",
         keyFile,
         QStringLiteral("2.1"),
         QStringLiteral("4.2"),
         {},
         package,
         2,
         "whole number"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows can share one path because each must leave it absent; even an empty directory
        // left behind fails the last check.
        const QString out = path(QStringLiteral("site"));
        const ReleaseToolRun run =
            runReleaseTool(QStringList{QStringLiteral("sign"), QStringLiteral("--key"), row.keyFile,
                                       QStringLiteral("--version"), row.version, QStringLiteral("--build"),
                                       row.build, QStringLiteral("--out"), out}
                           << row.extra << row.package);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_TRUE(run.err.contains(QLatin1String(row.says))) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

} // namespace
} // namespace quillvoce
