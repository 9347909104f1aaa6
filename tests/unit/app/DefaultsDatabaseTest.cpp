/*
 * Checks a settings store that keeps one JSON object in a file: each test drives it through its
 * public calls, then compares the answers with what stands on disk. The fixture gives every test a
 * temporary directory of its own, so the tests share no file. A test that counts warnings creates
 * its CapturedWarnings just before the step that should warn, because only messages written during
 * that scope are collected. The last test starts this same program twice more as a writer, so the
 * program has to pass DefaultsWriter::flag on to DefaultsWriter::run.
 */
#include "app/settings/DefaultsDatabase.h"

#include "CapturedWarnings.h"
#include "DefaultsWriter.h"
#include "QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillvoce {
namespace {

using test::CapturedWarnings;

// Takes every free file descriptor for one scope, so that each open fails with "Too many open files", as
// it does for a while when a process runs out of them.
class NoFreeDescriptors {
  public:
    // Opens one descriptor and keeps duplicating the latest one. F_DUPFD_CLOEXEC with a minimum of
    // 0 picks the lowest free number, so gaps are filled too, and the loop ends when a call
    // returns -1.
    NoFreeDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        // Only the soft limit goes down, so at most 256 descriptors have to be filled and the old
        // limit can be restored without privileges. A soft limit of 1024 becomes 256, and one of
        // 100 stays 100.
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
             fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {
            taken_.push_back(fd);
        }
    }
    // Gives back everything at the end of the scope, so code after it can open files again.
    ~NoFreeDescriptors() {
        for (const int fd : taken_) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // A copy would close the same numbers a second time, when they may already belong to other
    // files.
    NoFreeDescriptors(const NoFreeDescriptors&) = delete;
    NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

  private:
    // The limits as found, both soft and hard, which the destructor puts back.
    rlimit saved_{};
    // The descriptors this object owns and has to close.
    std::vector<int> taken_;
};

// GoogleTest builds a new fixture object for each test, and the temporary directory is deleted
// with it.
class DefaultsDatabaseTest : public testing::Test {
  protected:
    // The Quillvoce folder does not exist at first, so a test can tell whether the store created
    // it.
    QString path() const { return directory.path() + QStringLiteral("/Quillvoce/defaults.json"); }

    // Puts contents in place directly, without the store, creating the folder when needed and
    // replacing what was there. A failed ASSERT_TRUE returns from this helper only, so the calling
    // test is marked as failed but runs on. The bytes reach the disk at the latest when the file
    // object is destroyed on return.
    void writeFile(const QByteArray& contents) const {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    // A database whose file holds {"k": <valueJson>}.
    std::unique_ptr<DefaultsDatabase> withValue(const char* valueJson) {
        // The value goes in unquoted and unescaped, so the caller passes finished JSON: 42 gives
        // {"k": 42}, and a text needs its own quotation marks.
        writeFile(QByteArray("{\"k\": ") + valueJson + "}");
        return std::make_unique<DefaultsDatabase>(path());
    }

    // Reads the file apart from the store, so a value held only in memory does not show here. A
    // missing file and one that holds no object both give an empty object.
    QJsonObject fileContents() const {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // AllEntries makes a directory that was moved aside count as well, and System adds special
    // files and broken links. The result holds bare names without the folder.
    QStringList asideFiles() const {
        return QDir(QFileInfo(path()).absolutePath())
            .entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::AllEntries | QDir::System);
    }

    QTemporaryDir directory;
    const QString k = QStringLiteral("k");
};

TEST_F(DefaultsDatabaseTest, MissingFileIsEmptyAndReadingCreatesNothing) {
    DefaultsDatabase defaults(path());
    EXPECT_FALSE(defaults.objectForKey(k));
    // Checking the folder rather than the file shows that opening and reading do not even create
    // the place for it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path()).absolutePath()));
}

TEST_F(DefaultsDatabaseTest, UnusableFileIsKeptAsideWithOneWarningAndTheDatabaseStartsEmpty) {
    const QByteArray cases[] = {
        "{\"fnEnabled\": tru",   // cut short
        "",                      // empty
        "[\"fnEnabled\", true]", // not an object
        "\"text\"",              // not an object
        "{\"k\": \"\xff\xfe\"}", // invalid UTF-8
    };
    // Each round has to start with no file set aside, or the count of one below would fail from
    // the second round on.
    for (const QByteArray& contents : cases) {
        // All cases fail on the same lines, so the trace names the contents that were being tried.
        SCOPED_TRACE(contents.toStdString());
        writeFile(contents);
        // Has to exist before the database, whose constructor is what reads the file and warns.
        // Each new object also clears the lines of the round before.
        CapturedWarnings warnings;
        DefaultsDatabase defaults(path());
        EXPECT_FALSE(defaults.objectForKey(k));
        EXPECT_FALSE(QFileInfo::exists(path()));
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        QFile kept(QFileInfo(path()).absolutePath() + QLatin1Char('/') + aside[0]);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The bytes have to survive unchanged, so that the user can still repair the file by hand.
        EXPECT_EQ(kept.readAll(), contents);
        ASSERT_EQ(warnings.all().size(), 1);
        // The warning has to name the new file, or nobody would know where the old settings went.
        EXPECT_TRUE(warnings.all()[0].contains(aside[0]));
        // Clears the way for the next round.
        kept.remove();
    }
}

TEST_F(DefaultsDatabaseTest, DirectoryInPlaceOfTheFileIsMovedAsideToo) {
    // Creates a directory at the very path where the file belongs.
    QDir().mkpath(path());
    CapturedWarnings warnings;
    DefaultsDatabase defaults(path());
    EXPECT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(warnings.all().size(), 1);
    EXPECT_TRUE(defaults.setBool(k, true)) << "the place is free again";
}

// Three unusable files turn up within moments of each other, so the part of the name after
// corrupt- has to differ even then.
TEST_F(DefaultsDatabaseTest, AsideFileNeverReplacesAnEarlierOne) {
    CapturedWarnings warnings;
    for (int i = 0; i < 3; ++i) {
        writeFile("not json " + QByteArray::number(i));
        DefaultsDatabase defaults(path());
    }
    EXPECT_EQ(asideFiles().size(), 3);
}

// Only a file that was read and is no JSON object is set aside. A passing error (here: no file descriptor
// left) leaves a good file where it is, fails that one write with the reason, and loses no setting.
TEST_F(DefaultsDatabaseTest, AFileThatCannotBeOpenedForNowIsLeftAlone) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' runtime checks open a pipe of their own, so with no descriptor free they report
    // faults that are not there; the build without them runs this test.
    GTEST_SKIP() << "needs a build without the sanitizers";
#endif
    // Written before the descriptors are taken, since this needs one itself.
    writeFile(R"({"fnMode": "toggle"})");
    CapturedWarnings warnings;
    // The database is built while no descriptor is free but has to outlive that scope, because the
    // same object tries again below.
    std::optional<DefaultsDatabase> defaults;
    // Starts as true, so the check for false proves that setBool itself reported the failure.
    bool stored = true;
    {
        const NoFreeDescriptors exhausted;
        defaults.emplace(path());
        stored = defaults->setBool(QStringLiteral("onboardingDone"), true);
    }
    // The checks wait until descriptors are free again: inside the scope, fileContents could not
    // open the file and would give an empty object.
    EXPECT_FALSE(stored);
    EXPECT_TRUE(asideFiles().isEmpty());
    EXPECT_EQ(fileContents(), (QJsonObject{{QStringLiteral("fnMode"), QStringLiteral("toggle")}}));
    // The first warning comes from reading the file on opening, the second from the write that
    // failed.
    ASSERT_EQ(warnings.all().size(), 2) << warnings.all().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.all()[0].contains(QStringLiteral("Too many open files")));
    EXPECT_TRUE(warnings.all()[1].contains(QStringLiteral("could not save the settings file")));
    EXPECT_TRUE(warnings.all()[1].contains(QStringLiteral("Too many open files")));

    // The store never managed to read fnMode on opening, so it can be in the result only because
    // this write reads the file again before changing its own key.
    ASSERT_TRUE(defaults->setBool(QStringLiteral("onboardingDone"), true));
    EXPECT_EQ(fileContents(), (QJsonObject{{QStringLiteral("fnMode"), QStringLiteral("toggle")},
                                           {QStringLiteral("onboardingDone"), true}}));
}

// One stored value, as JSON text for withValue, and the answer boolForKey should give for it.
struct BoolCase {
    const char* json;
    bool expected;
};

// Numbers are true unless zero. Of the texts, only YES, TRUE and 1 are true, with YES also
// accepted in small letters. The whole text has to match, so 2 and a true with a space before it
// are false. Null, lists and objects are false as well.
TEST_F(DefaultsDatabaseTest, BoolForKeyFollowsTheUsualConversions) {
    const BoolCase cases[] = {
        {"true", true},    {"false", false},  {"1", true},          {"0", false},    {"-2.5", true},
        {"\"YES\"", true}, {"\"yes\"", true}, {"\"TRUE\"", true},   {"\"1\"", true}, {"\"false\"", false},
        {"\"NO\"", false}, {"\"2\"", false},  {"\" true\"", false}, {"\"\"", false}, {"\"sí\"", false},
        {"null", false},   {"[true]", false}, {"{}", false},
    };
    for (const BoolCase& c : cases) {
        EXPECT_EQ(withValue(c.json)->boolForKey(k), c.expected) << c.json;
    }
    // No file at all answers false, the same as a stored false; objectForKey is the call that
    // tells the two apart.
    EXPECT_FALSE(DefaultsDatabase(directory.path() + QStringLiteral("/none.json")).boolForKey(k));
}

TEST_F(DefaultsDatabaseTest, StringForKeyAnswersTextsOnly) {
    EXPECT_EQ(withValue("\"Łódź ✓\"")->stringForKey(k), QStringLiteral("Łódź ✓"));
    EXPECT_EQ(withValue("\"\"")->stringForKey(k), QString());
    // Nothing is converted to text: the number 42 gives no answer rather than "42".
    for (const char* json : {"42", "true", "null", "[\"a\"]", "{\"a\": \"b\"}"}) {
        EXPECT_FALSE(withValue(json)->stringForKey(k)) << json;
    }
}

TEST_F(DefaultsDatabaseTest, ObjectForKeyAnswersAnyStoredValue) {
    // A stored null is still an answer, unlike the missing key below, which gives none.
    EXPECT_EQ(withValue("null")->objectForKey(k), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(withValue("[1, \"x\"]")->objectForKey(k), QJsonValue(QJsonArray{1, QStringLiteral("x")}));
    EXPECT_FALSE(withValue("1")->objectForKey(QStringLiteral("other")));
}

// One wrong element rejects the whole list: ["a", 1] gives no answer, not a list with just "a".
TEST_F(DefaultsDatabaseTest, StringArrayForKeyNeedsEveryElementToBeText) {
    EXPECT_EQ(withValue("[\"Zoë\", \"\"]")->stringArrayForKey(k),
              (QStringList{QStringLiteral("Zoë"), QString()}));
    // An empty list is an answer of its own and differs from having none.
    EXPECT_EQ(withValue("[]")->stringArrayForKey(k), QStringList());
    for (const char* json : {"[\"a\", 1]", "[null]", "\"a\"", "{\"a\": \"b\"}"}) {
        EXPECT_FALSE(withValue(json)->stringArrayForKey(k)) << json;
    }
}

// JSON does not tell 1 from 1.0, so whole numbers are accepted. The text "0.5" and true are not
// turned into numbers here, although boolForKey does convert between types.
TEST_F(DefaultsDatabaseTest, DictionaryOfNumbersNeedsEveryMemberToBeANumber) {
    const QMap<QString, double> expected{{QStringLiteral("Mikrofon (USB)"), 0.5}, {QStringLiteral("b"), 1.0}};
    EXPECT_EQ(withValue("{\"Mikrofon (USB)\": 0.5, \"b\": 1}")->dictionaryOfNumbers(k), expected);
    EXPECT_EQ(withValue("{}")->dictionaryOfNumbers(k), (QMap<QString, double>{}));
    for (const char* json : {"{\"a\": \"0.5\"}", "{\"a\": [1]}", "{\"a\": true}", "[0.5]", "0.5"}) {
        EXPECT_FALSE(withValue(json)->dictionaryOfNumbers(k)) << json;
    }
}

// The depth has to match exactly: under a member, [1.5, 2] and [] are accepted, while a bare 1 and
// a nested [[1]] reject the whole dictionary.
TEST_F(DefaultsDatabaseTest, DictionaryOfNumberListsNeedsEveryMemberToBeAListOfNumbers) {
    const QMap<QString, QList<double>> expected{{QStringLiteral("base"), {1.5, 2.0}},
                                                {QStringLiteral("xl"), {}}};
    EXPECT_EQ(withValue("{\"base\": [1.5, 2], \"xl\": []}")->dictionaryOfNumberLists(k), expected);
    for (const char* json : {"{\"a\": [1, \"2\"]}", "{\"a\": 1}", "{\"a\": [[1]]}", "[[1]]"}) {
        EXPECT_FALSE(withValue(json)->dictionaryOfNumberLists(k)) << json;
    }
}

TEST_F(DefaultsDatabaseTest, WritesLandAtOnceWithPrivatePermissionsAndNotify) {
    DefaultsDatabase defaults(path());
    QStringList notified;
    QObject::connect(&defaults, &DefaultsDatabase::changed,
                     [&](const QString& key) { notified.append(key); });
    ASSERT_TRUE(defaults.setValue(QStringLiteral("writingStyle"), QStringLiteral("casual")));
    ASSERT_TRUE(defaults.setBool(QStringLiteral("fnEnabled"), false));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("gone"), 1));
    ASSERT_TRUE(defaults.remove(QStringLiteral("gone")));
    // The whole object is compared, so a key that was removed but left behind would fail here.
    EXPECT_EQ(fileContents(), (QJsonObject{{QStringLiteral("writingStyle"), QStringLiteral("casual")},
                                           {QStringLiteral("fnEnabled"), false}}));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("writingStyle")), QStringLiteral("casual"));
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("gone")));
    // Removing a key notifies too, so gone appears twice, once for storing it and once for
    // removing it.
    EXPECT_EQ(notified, (QStringList{QStringLiteral("writingStyle"), QStringLiteral("fnEnabled"),
                                     QStringLiteral("gone"), QStringLiteral("gone")}));
    // The word struct is needed because a function named stat hides the type.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: a
    // plain file with mode 0100600 gives 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path()).absolutePath()).constData(), &info), 0);
    // The store created this folder itself, since this test never calls writeFile. The owner needs
    // the execute bit to enter it.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // A fresh database has nothing in memory, so this answer can only come from the disk.
    EXPECT_EQ(DefaultsDatabase(path()).objectForKey(QStringLiteral("fnEnabled")), QJsonValue(false));
}

// Both databases open before there is a file, so neither has read the other's keys. If a write
// saved only its own memory, storing b would drop a. Each write has to take in the file first,
// which gives {a}, then {a, b}, then {a, b, c}.
TEST_F(DefaultsDatabaseTest, WriteKeepsWhatAnotherWriterStoredMeanwhile) {
    DefaultsDatabase first(path());
    DefaultsDatabase second(path());
    ASSERT_TRUE(first.setValue(QStringLiteral("a"), 1));
    ASSERT_TRUE(second.setValue(QStringLiteral("b"), 2));
    ASSERT_TRUE(first.setValue(QStringLiteral("c"), 3));
    EXPECT_EQ(fileContents(),
              (QJsonObject{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 3}}));
}

// Another instance, a command or an editor may change the file while the program runs; reads follow the
// file. What this process failed to save stays in memory until the file changes.
TEST_F(DefaultsDatabaseTest, ReadsFollowWhatOthersDoToTheFile) {
    // The three addresses differ in length as well as in letters, so a change can show in the
    // file's size even when two writes fall within one step of its timestamp.
    writeFile(R"({"serverURL": "https://a.example"})");
    DefaultsDatabase defaults(path());
    const QString key = QStringLiteral("serverURL");
    ASSERT_EQ(defaults.stringForKey(key), QStringLiteral("https://a.example"));

    DefaultsDatabase other(path());
    ASSERT_TRUE(other.setValue(key, QStringLiteral("https://bb.example")));
    EXPECT_EQ(defaults.stringForKey(key), QStringLiteral("https://bb.example")) << "another writer";

    // This time the file is changed without any database, so the store cannot depend on being told
    // by another instance.
    writeFile(R"({"serverURL": "https://ccc.example", "fnMode": "toggle"})");
    EXPECT_EQ(defaults.stringForKey(key), QStringLiteral("https://ccc.example")) << "an editor";
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("fnMode")), QStringLiteral("toggle"));

    // An editor can leave a file half written for a moment. Reads keep the last good values until
    // it is whole again.
    writeFile("{ half written");
    EXPECT_EQ(defaults.stringForKey(key), QStringLiteral("https://ccc.example")) << "a broken file";
    EXPECT_TRUE(asideFiles().isEmpty()) << "only a write sets a broken file aside";

    // A deleted file is not treated like a broken one: here the remembered values go as well.
    ASSERT_TRUE(QFile::remove(path()));
    EXPECT_FALSE(defaults.objectForKey(key)) << "the file deleted";
}

TEST_F(DefaultsDatabaseTest, WriteOverAFileBrokenMeanwhileKeepsItAsideAndWhatThisProcessKnew) {
    DefaultsDatabase defaults(path());
    ASSERT_TRUE(defaults.setValue(QStringLiteral("a"), 1));
    // With the file broken, a exists only in the memory of this database, and the next write has
    // to bring it back together with b.
    writeFile("{ broken");
    CapturedWarnings warnings;
    ASSERT_TRUE(defaults.setValue(QStringLiteral("b"), 2));
    EXPECT_EQ(fileContents(), (QJsonObject{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}));
    EXPECT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(warnings.all().size(), 1);
}

// A write that simply renamed a new file over the path would replace the link with a plain file
// and leave the target with the old settings.
TEST_F(DefaultsDatabaseTest, SettingsFileThatIsALinkIsUpdatedWhereItPoints) {
    const QString target = directory.path() + QStringLiteral("/dotfiles/quillvoce.json");
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::link does not create folders, so the one for the link has to be there already.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        // The inner scope closes the file, so its contents are on disk before the database reads
        // them.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"fnMode": "toggle"})");
    }
    ASSERT_TRUE(QFile::link(target, path()));
    DefaultsDatabase defaults(path());
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("fnMode")), QStringLiteral("toggle"));
    ASSERT_TRUE(defaults.setBool(QStringLiteral("onboardingDone"), true));
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    // Opening the path follows the link, so this reads the target.
    EXPECT_EQ(fileContents(), (QJsonObject{{QStringLiteral("fnMode"), QStringLiteral("toggle")},
                                           {QStringLiteral("onboardingDone"), true}}));
}

TEST_F(DefaultsDatabaseTest, FailedWriteIsReportedButTheValueStaysInMemory) {
    // A plain file takes the name the folder needs, so no path below it can be created or opened.
    QFile blocker(directory.path() + QStringLiteral("/Quillvoce"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    DefaultsDatabase defaults(path());
    // Created after the database, so only the failed write is counted and not what opening may
    // report.
    CapturedWarnings warnings;
    int notifications = 0;
    QObject::connect(&defaults, &DefaultsDatabase::changed, [&] { ++notifications; });
    EXPECT_FALSE(defaults.setBool(QStringLiteral("onboardingDone"), true));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("onboardingDone")));
    // Listeners are told even though saving failed, because the value that reads return has
    // changed.
    EXPECT_EQ(notifications, 1);
    ASSERT_EQ(warnings.all().size(), 1);
    EXPECT_TRUE(warnings.all()[0].contains(QStringLiteral("Not a directory")));
}

// Two processes write hundreds of different keys into one file at the same time, while this one keeps
// reading it: every read sees a whole JSON object, and in the end every key of both is there.
TEST_F(DefaultsDatabaseTest, TwoProcessesWritingAtOnceLoseNothingAndNeverTearTheFile) {
    constexpr int keysPerWriter = 300;
    // The accented letter also takes the keys through the child's command line and back through
    // JSON.
    const QStringList prefixes{QStringLiteral("première"), QStringLiteral("second")};
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& prefix : prefixes) {
        auto writer = std::make_unique<QProcess>();
        // Passes the children's output through to this program's own, where a failure can be seen.
        writer->setProcessChannelMode(QProcess::ForwardedChannels);
        writer->start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(test::DefaultsWriter::flag), path(), prefix,
                       QString::number(keysPerWriter)});
        writers.push_back(std::move(writer));
    }
    int wholeReads = 0;
    // No event loop runs here, so state() only moves on while waitForFinished below handles the
    // process events.
    auto running = [&] {
        return std::any_of(writers.begin(), writers.end(),
                           [](const auto& writer) { return writer->state() != QProcess::NotRunning; });
    };
    while (running()) {
        QFile file(path());
        // Until the first write there is no file, and such a round is skipped.
        if (file.open(QIODevice::ReadOnly)) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            // Leaving the test early here is possible while the writers still run: destroying a
            // QProcess kills its child.
            ASSERT_EQ(error.error, QJsonParseError::NoError) << "a reader saw a torn file";
            ASSERT_TRUE(document.isObject());
            ++wholeReads;
        }
        // Waits at most a millisecond for each child, so the loop goes back to reading quickly.
        writers.front()->waitForFinished(1);
        writers.back()->waitForFinished(1);
    }
    for (const auto& writer : writers) {
        ASSERT_EQ(writer->exitStatus(), QProcess::NormalExit);
        // The writer exits with 1 when a write failed and with 2 when it got the wrong number of
        // arguments.
        ASSERT_EQ(writer->exitCode(), 0);
    }
    const QJsonObject stored = fileContents();
    // Two writers with 300 keys each make 600. Together with the check of each key below, this
    // also rules out extra ones.
    EXPECT_EQ(stored.size(), 2 * keysPerWriter);
    for (const QString& prefix : prefixes) {
        for (int i = 0; i < keysPerWriter; ++i) {
            EXPECT_EQ(stored.value(prefix + QLatin1Char('-') + QString::number(i)), QJsonValue(i)) << i;
        }
    }
    // How often the file was read depends on timing, so the number goes into the test report and
    // is not checked.
    RecordProperty("wholeReads", wholeReads);
}

} // namespace
} // namespace quillvoce
