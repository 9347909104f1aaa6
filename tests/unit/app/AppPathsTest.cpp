/*
 * Checks how AppPaths creates, refuses and clears the folder that holds session directories,
 * working on real directories, links and permission bits. The fixture points XDG_DATA_HOME at a
 * temporary directory, so the calls under test derive their root from there and root() rebuilds
 * the same path to compare against. Small helpers plant whatever should already be in place, and
 * the tests then call newSessionDir() or purgeTemp() and look at the disk. How long a session
 * object lives matters throughout: while it exists a purge spares its directory, so tests that
 * want the directory gone destroy the object first.
 */
#include "app/files/AppPaths.h"

#include "QtPrinters.h"
#include "ScopedEnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillvoce {
namespace {

using test::ScopedEnvironmentVariable;

// Serves as both user and group id, and differs from 0, the effective user the tests that need it
// run as.
constexpr uid_t nobody = 65534;

// Uses lstat, so a symbolic link reports its own bits and not its target's. A path that cannot be
// read gives 0, which can never pass for the expected 0700.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool makeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// mkdir's mode is filtered by the umask, so chmod sets the bits again exactly: under umask 022,
// mkdir alone would turn 0777 into 0755. It creates one level only and fails if the path is taken.
bool makeDir(const QString& path, mode_t mode) {
    return ::mkdir(QFile::encodeName(path).constData(), mode) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The target is not checked, so this can make dangling links too.
bool makeLink(const QString& target, const QString& link) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Changes the owner of a link itself, not of what it points to. Needs root, so callers test
// geteuid() first.
bool giveAway(const QString& path) {
    return ::lchown(QFile::encodeName(path).constData(), nobody, nobody) == 0;
}

class AppPathsTest : public testing::Test {
  protected:
    QString root() const { return data.path() + QStringLiteral("/Quillvoce/Sessions"); }

    QTemporaryDir data;
    QTemporaryDir outside;
    // Members are initialised in declaration order, so `data` must stay above this line for its
    // path to exist here.
    ScopedEnvironmentVariable dataVariable{"XDG_DATA_HOME", data.path().toStdString()};
    // Set up the parent the way a first start finds it, so that planted roots sit where it looks.
    bool parentMade = QDir().mkpath(data.path() + QStringLiteral("/Quillvoce"));
};

TEST_F(AppPathsTest, SessionDirectoriesAreNewPrivateAndNamedByUpperCaseUuids) {
    // A restrictive umask must not leave the directories unusable, nor a lax one open them up.
    for (const mode_t mask : {mode_t(0277), mode_t(0)}) {
        // The umask belongs to the whole process. It is put back before the first ASSERT, which
        // could otherwise leave the test early and pass the mask on to later ones. Mask 0277 would
        // cut a plain mkdir with 0700 down to 0500, in which the owner can create nothing.
        const mode_t previous = ::umask(mask);
        const Result<SessionDirectory> first = AppPaths::newSessionDir();
        const Result<SessionDirectory> second = AppPaths::newSessionDir();
        ::umask(previous);
        ASSERT_TRUE(first.hasValue() && second.hasValue());
        EXPECT_NE(first.value().path(), second.value().path());
        const QRegularExpression uuid(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        for (const QString& dir : {first.value().path(), second.value().path()}) {
            EXPECT_EQ(QFileInfo(dir).absolutePath(), root());
            EXPECT_TRUE(uuid.match(QFileInfo(dir).fileName()).hasMatch()) << dir.toStdString();
            EXPECT_EQ(modeOf(dir), 0700u);
            EXPECT_TRUE(QDir(dir).isEmpty());
        }
        EXPECT_EQ(modeOf(root()), 0700u);
        AppPaths::purgeTemp();
    }
}

TEST_F(AppPathsTest, SessionsLiveOnTheModelsFileSystemSoThatTheModelLinkIsNoCopy) {
    // A first start: nothing of ours exists yet. Every folder made on the way is private, whatever the
    // umask.
    for (const mode_t mask : {mode_t(0277), mode_t(0)}) {
        // Removes the data directory as well, so newSessionDir() has three levels to make before
        // the session itself: the data directory, Quillvoce and Sessions. On the second round this
        // also clears what the first one left.
        ASSERT_TRUE(QDir(data.path()).removeRecursively());
        const mode_t previous = ::umask(mask);
        const Result<SessionDirectory> made = AppPaths::newSessionDir();
        ::umask(previous);
        ASSERT_TRUE(made.hasValue()) << made.error().description.toStdString();
        EXPECT_EQ(modeOf(data.path()), 0700u) << "umask " << std::oct << mask;
        EXPECT_EQ(modeOf(data.path() + QStringLiteral("/Quillvoce")), 0700u) << "umask " << std::oct << mask;
    }
    const Result<SessionDirectory> session = AppPaths::newSessionDir();
    ASSERT_TRUE(session.hasValue()) << session.error().description.toStdString();
    EXPECT_EQ(QFileInfo(session.value().path()).absolutePath(), root());
    const QString models = data.path() + QStringLiteral("/Quillvoce/Models");
    ASSERT_TRUE(QDir().mkpath(models) && makeFile(models + QStringLiteral("/ggml-base.bin")));
    const QByteArray link = QFile::encodeName(session.value().path() + QStringLiteral("/ggml-base.bin"));
    // A hard link cannot cross file systems, so a result of 0 shows that the session and the
    // models share one.
    EXPECT_EQ(
        ::link(QFile::encodeName(models + QStringLiteral("/ggml-base.bin")).constData(), link.constData()),
        0);
}

// One way the root may already be occupied: `plant` puts it in place and tells whether that
// worked, and `problem` is the error code newSessionDir() must then give.
struct HostileRoot {
    const char* name;
    std::function<bool(const QString& root, const QString& target)> plant;
    AppPaths::UnsafeRoot problem;
};

TEST_F(AppPathsTest, RootThatIsNotPrivatelyOursIsRefusedAndLeftUntouched) {
    const HostileRoot cases[] = {
        {"symbolic link to a private directory",
         [](const QString& root, const QString& target) { return makeLink(target, root); },
         AppPaths::UnsafeRoot::symbolicLink},
        {"dangling symbolic link",
         [](const QString& root, const QString& target) {
             // Nothing is ever created under the target directory, so this path stays missing.
             return makeLink(target + QStringLiteral("/none"), root);
         },
         AppPaths::UnsafeRoot::symbolicLink},
        {"directory others may open", [](const QString& root, const QString&) { return makeDir(root, 0755); },
         AppPaths::UnsafeRoot::openPermissions},
        {"directory others may write",
         [](const QString& root, const QString&) { return makeDir(root, 0777); },
         AppPaths::UnsafeRoot::openPermissions},
        {"plain file", [](const QString& root, const QString&) { return makeFile(root); },
         AppPaths::UnsafeRoot::notADirectory},
    };
    // With the link's target private and our own, the link itself is the only thing left to object
    // to.
    ASSERT_EQ(::chmod(QFile::encodeName(outside.path()).constData(), 0700), 0);
    for (const HostileRoot& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.plant(root(), outside.path()));
        // Listing through a link shows its target, so the comparison below covers the linked
        // directory too. A dangling link or a plain file lists as empty.
        const QStringList before = QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const Result<SessionDirectory> session = AppPaths::newSessionDir();
        ASSERT_TRUE(session.isError());
        EXPECT_EQ(session.error().domain, ErrorDomain::appPaths);
        EXPECT_EQ(session.error().code, static_cast<int>(c.problem));
        EXPECT_TRUE(session.error().description.contains(root()))
            << session.error().description.toStdString();
        EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        EXPECT_TRUE(QDir(outside.path()).isEmpty());
        // Cleared by hand: purgeTemp leaves such roots alone.
        if (::unlink(QFile::encodeName(root()).constData()) != 0) {
            // Reached for the two directory cases, which unlink refuses. Trying unlink first
            // removes a link without touching its target, and the path must be free again before
            // the next case is planted.
            ASSERT_TRUE(QDir(root()).removeRecursively());
        }
    }
}

TEST_F(AppPathsTest, RootOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting another user's directory needs root";
    }
    // The mode is the accepted 0700, so ownership alone can cause the refusal.
    ASSERT_TRUE(makeDir(root(), 0700) && giveAway(root()));
    const Result<SessionDirectory> session = AppPaths::newSessionDir();
    ASSERT_TRUE(session.isError());
    EXPECT_EQ(session.error().code, static_cast<int>(AppPaths::UnsafeRoot::otherOwner));
    EXPECT_EQ(
        session.error().description,
        QStringLiteral("Quillvoce will not use the temporary folder %1 because it belongs to another user.")
            .arg(root()));
    EXPECT_TRUE(QDir(root()).isEmpty());
}

// Sessions of earlier runs, whose processes have ended.
TEST_F(AppPathsTest, PurgeRemovesTheRootWithEverythingInItAndToleratesItsAbsence) {
    {
        // The inner block destroys the session object before the purge, which would otherwise
        // spare its directory.
        const Result<SessionDirectory> session = AppPaths::newSessionDir();
        ASSERT_TRUE(session.hasValue());
        ASSERT_TRUE(makeFile(session.value().path() + QStringLiteral("/audio.wav")));
    }
    // The purge must take this one as well, though its name is no UUID and its owner may not write
    // to it.
    ASSERT_TRUE(makeDir(root() + QStringLiteral("/LEFT-FROM-AN-EARLIER-RUN"), 0500));
    AppPaths::purgeTemp();
    EXPECT_FALSE(QFileInfo::exists(root()));
    AppPaths::purgeTemp();
    EXPECT_FALSE(QFileInfo::exists(root()));
    EXPECT_TRUE(AppPaths::newSessionDir().hasValue());
}

// Another process (a `quillvoce transcribe`, a dictation of another instance) is still working in its
// session: a purge leaves that one alone, until it is let go.
TEST_F(AppPathsTest, PurgeLeavesTheSessionsOfLiveProcessesAlone) {
    Result<SessionDirectory> live = AppPaths::newSessionDir();
    ASSERT_TRUE(live.hasValue());
    ASSERT_TRUE(makeFile(live.value().path() + QStringLiteral("/audio.wav")));
    // Copied out, because the path is needed after its session object is gone.
    QString ended;
    {
        const Result<SessionDirectory> session = AppPaths::newSessionDir();
        ASSERT_TRUE(session.hasValue());
        ended = session.value().path();
    }
    AppPaths::purgeTemp();
    EXPECT_TRUE(QFileInfo::exists(live.value().path() + QStringLiteral("/audio.wav")));
    EXPECT_FALSE(QFileInfo::exists(ended));

    live.value().remove();
    EXPECT_FALSE(QFileInfo::exists(live.value().path()));
    // With no live session left, the purge takes the root as well.
    AppPaths::purgeTemp();
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST_F(AppPathsTest, PurgeNeverFollowsASymbolicLinkOutOfTheRoot) {
    ASSERT_TRUE(makeFile(outside.path() + QStringLiteral("/keep.txt")));
    ASSERT_TRUE(makeDir(outside.path() + QStringLiteral("/sub"), 0700));
    ASSERT_TRUE(makeFile(outside.path() + QStringLiteral("/sub/keep.txt")));
    {
        const Result<SessionDirectory> session = AppPaths::newSessionDir();
        ASSERT_TRUE(session.hasValue());
        // Links are planted at two depths, a directory link inside a session and a file link
        // directly in the root. A purge that descended through the first would delete both
        // keep.txt files.
        ASSERT_TRUE(makeLink(outside.path(), session.value().path() + QStringLiteral("/dir-link")));
    }
    ASSERT_TRUE(
        makeLink(outside.path() + QStringLiteral("/keep.txt"), root() + QStringLiteral("/file-link")));
    AppPaths::purgeTemp();
    EXPECT_FALSE(QFileInfo::exists(root()));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/sub/keep.txt")));
}

TEST_F(AppPathsTest, PurgeLeavesALinkedOrForeignRootAlone) {
    ASSERT_TRUE(makeFile(outside.path() + QStringLiteral("/keep.txt")));
    ASSERT_TRUE(makeLink(outside.path(), root()));
    AppPaths::purgeTemp();
    EXPECT_TRUE(QFileInfo(root()).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/keep.txt")));
    // Frees the path for makeDir() below, which fails on an existing entry.
    ASSERT_EQ(::unlink(QFile::encodeName(root()).constData()), 0);

    if (::geteuid() != 0) {
        GTEST_SKIP() << "planting another user's directory needs root";
    }
    ASSERT_TRUE(makeDir(root(), 0700));
    ASSERT_TRUE(makeFile(root() + QStringLiteral("/theirs.txt")));
    ASSERT_TRUE(giveAway(root()));
    AppPaths::purgeTemp();
    // The purge runs as root here, so file permissions would not have stopped it: the file
    // survives only because the owner was checked.
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/theirs.txt")));
}

// A root with wrong permissions blocks new sessions, but as it is our own the purge may delete it,
// and the next session then makes a private one.
TEST_F(AppPathsTest, PurgeReplacesOwnRootWhosePermissionsWentWrong) {
    ASSERT_TRUE(makeDir(root(), 0755));
    ASSERT_TRUE(AppPaths::newSessionDir().isError());
    AppPaths::purgeTemp();
    EXPECT_TRUE(AppPaths::newSessionDir().hasValue());
}

} // namespace
} // namespace quillvoce
