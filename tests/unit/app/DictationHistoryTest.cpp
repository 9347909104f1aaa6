/*
 * Checks the list of recent dictations: what it keeps, for how long, and when its file appears or
 * goes. The fixture puts the history on a database file of its own, apart from the one holding the
 * preferences, and gives it a clock the tests set by hand. Most tests go through open, then
 * compare the records in memory with the array that stored reads from disk. The last one has two
 * further processes of this program add records to the same file.
 */
#include "app/history/DictationHistory.h"

#include "CapturedWarnings.h"
#include "HistoryWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillvoce {
namespace {

// Times are whole seconds. A fixed present makes every age in the tests exact, down to the second.
constexpr std::int64_t now = 1'800'000'000;
constexpr std::int64_t day = 86400;

class DictationHistoryTest : public testing::Test {
  protected:
    QString path() const { return directory.path() + QStringLiteral("/Quillvoce/history.json"); }

    // The clock is read anew at each call of the lambda, so a test can move time under a history
    // that is already open. The label given to the database turns up in its warnings.
    std::unique_ptr<DictationHistory> open() {
        file = std::make_unique<DefaultsDatabase>(path(), QStringLiteral("recent dictations"));
        return std::make_unique<DictationHistory>(*file, preferences, [this] { return clock; });
    }

    void writeFile(const QByteArray& contents) const {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile out(path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents);
    }

    // Gives an empty array when the file is missing as well as when it holds no dictations.
    QJsonArray stored() const {
        QFile in(path());
        return in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll())
                                                  .object()
                                                  .value(QStringLiteral("dictations"))
                                                  .toArray()
                                            : QJsonArray();
    }

    // Wraps the records in the object the history expects, under the key dictations.
    static QByteArray fileOf(const QJsonArray& records) {
        return QJsonDocument(QJsonObject{{QStringLiteral("dictations"), records}}).toJson();
    }

    // The cast settles which QJsonValue constructor is meant, since std::int64_t may be long,
    // which fits none of them exactly. A double holds times of this size without loss.
    static QJsonObject record(const char* text, std::int64_t time, const char* outcome = "pasted") {
        return {{QStringLiteral("text"), QString::fromUtf8(text)},
                {QStringLiteral("time"), static_cast<double>(time)},
                {QStringLiteral("app"), QStringLiteral("Text Editor")},
                {QStringLiteral("outcome"), QString::fromLatin1(outcome)}};
    }

    QTemporaryDir directory;
    // The order of these members matters: the preferences are built on this database, so it has to
    // be constructed before them and destroyed after them.
    DefaultsDatabase defaults{directory.path() + QStringLiteral("/defaults.json")};
    PreferencesStore preferences{defaults};
    std::unique_ptr<DefaultsDatabase> file;
    std::int64_t clock = now;
};

TEST_F(DictationHistoryTest, KeepsEachDictationNewestFirstInAPrivateFile) {
    const auto history = open();
    EXPECT_TRUE(history->records().empty());
    EXPECT_FALSE(QFileInfo::exists(path())) << "nothing is written before there is something to keep";

    int changes = 0;
    QObject::connect(history.get(), &DictationHistory::changed, [&] { ++changes; });
    // The first dictation is made ten seconds before the second, so the order of the two is
    // certain.
    clock = now - 10;
    history->add("Grüße aus Köln", "Text Editor", DictationOutcome::pasted);
    clock = now;
    history->add("second", "", DictationOutcome::notPasted);
    EXPECT_EQ(changes, 2);

    const std::vector<DictationRecord> expected{
        {"second", now, "", DictationOutcome::notPasted},
        {"Grüße aus Köln", now - 10, "Text Editor", DictationOutcome::pasted}};
    EXPECT_EQ(history->records(), expected);
    EXPECT_EQ(history->newest(), expected.front());
    // Takes away the owner's read and write bits. Nothing may be left over, so neither the group
    // nor others have access and nobody may execute the file.
    EXPECT_EQ(QFileInfo(path()).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());
    // The file holds the newest first too, so index 0 is the second dictation.
    EXPECT_EQ(stored().at(0).toObject().value(QStringLiteral("outcome")).toString(),
              QStringLiteral("notPasted"));

    // A restart finds them again.
    EXPECT_EQ(open()->records(), expected);
}

TEST_F(DictationHistoryTest, DropsWhatIsPastFiftyOrThirtyDaysOnOpeningAndOnEachWrite) {
    QJsonArray many;
    // Record 0 is the newest and each further one is a second older.
    for (int i = 0; i < 55; ++i) {
        many.append(record(std::to_string(i).c_str(), now - i));
    }
    // One second past the limit of thirty days, so this one is too old as well as too many.
    many.append(record("a month old", now - 30 * day - 1));
    writeFile(fileOf(many));

    const auto history = open();
    // Of the 56 records, the limit of fifty leaves 0 to 49.
    EXPECT_EQ(stored().size(), 50) << "opening drops them from the file";
    EXPECT_EQ(history->records().back().text, "49");

    // A day later the oldest are past thirty days on reading, and gone from the file at the next write.
    writeFile(fileOf({record("29 days", now - 29 * day), record("30 days", now - 30 * day)}));
    // The two records are now 30 and 31 days old. Exactly thirty days is still kept, so one
    // remains.
    clock = now + day;
    EXPECT_EQ(history->records().size(), 1u);
    history->add("new", "App", DictationOutcome::inserted);
    // The new dictation and the one that is now thirty days old.
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(stored().at(1).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("29 days"));
}

// A record that is incomplete or no object is skipped by itself and does not cost the others: one
// of the five is kept.
TEST_F(DictationHistoryTest, RecordsThatAreNotWhole) {
    writeFile(fileOf({record("kept", now), record("", now), record("unknown outcome", now, "sent"),
                      QJsonObject{{QStringLiteral("text"), QStringLiteral("no time")},
                                  {QStringLiteral("outcome"), QStringLiteral("pasted")}},
                      QStringLiteral("not a record")}));
    const auto history = open();
    ASSERT_EQ(history->records().size(), 1u);
    EXPECT_EQ(history->records()[0].text, "kept");
}

TEST_F(DictationHistoryTest, TurningThePreferenceOffDeletesTheFileAndKeepsNothingMore) {
    const auto history = open();
    history->add("kept", "App", DictationOutcome::pasted);
    ASSERT_TRUE(QFileInfo::exists(path()));

    // The history is open and is not called here, so it has to follow the preference by itself and
    // delete the file at once.
    preferences.setKeepRecentDictations(false);
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(history->records().empty());
    history->add("not kept", "App", DictationOutcome::pasted);
    EXPECT_FALSE(QFileInfo::exists(path()));

    preferences.setKeepRecentDictations(true);
    history->add("kept again", "App", DictationOutcome::pasted);
    // Turning the preference back on does not bring the earlier dictation back.
    ASSERT_EQ(history->records().size(), 1u);
    // Clearing deletes the file as well, instead of leaving an empty list behind, and the
    // preference stays on.
    EXPECT_TRUE(history->clear());
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(history->records().empty());
}

TEST_F(DictationHistoryTest, ABrokenFileIsSetAsideWithAWarningAndTheHistoryStartsEmpty) {
    writeFile("{\"dictations\": [");
    // Has to be in place before open, which reads the file and warns.
    test::CapturedWarnings warnings;
    const auto history = open();
    EXPECT_TRUE(history->records().empty());
    const QStringList aside =
        QDir(QFileInfo(path()).absolutePath()).entryList({QStringLiteral("history.json.corrupt-*")});
    EXPECT_EQ(aside.size(), 1);
    ASSERT_EQ(warnings.all().size(), 1);
    EXPECT_TRUE(warnings.all()[0].contains(QStringLiteral("the recent dictations file")))
        << warnings.all()[0].toStdString();
    EXPECT_TRUE(warnings.all()[0].contains(QStringLiteral("the recent dictations start empty")));
}

// Two programs (the running one and a command, say) keep dictations at the same time; this process, which
// opened the history first, sees them all.
TEST_F(DictationHistoryTest, TwoProcessesAddingAtOnceLoseNothing) {
    // Opened while there is no file yet, so it has to notice by itself what the writers add later.
    const auto history = open();
    // Two writers with 20 each make 40, which stays below the limit of fifty, so a missing record
    // cannot be put down to that limit.
    constexpr int perWriter = 20;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* prefix : {"first", "second"}) {
        auto writer = std::make_unique<QProcess>();
        writer->setProcessChannelMode(QProcess::ForwardedChannels);
        writer->start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(test::HistoryWriter::flag), path(), QString::fromLatin1(prefix),
                       QString::number(perWriter)});
        writers.push_back(std::move(writer));
    }
    for (const auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(30000));
        ASSERT_EQ(writer->exitCode(), 0);
    }
    // The thirty days are counted from this clock, so it moves from the fixed test time to the
    // real one before the records are read.
    clock = DictationHistory::currentTime();
    // A set counts different texts, so a record stored twice cannot hide one that was lost.
    std::set<std::string> texts;
    for (const DictationRecord& r : history->records()) {
        texts.insert(r.text);
    }
    EXPECT_EQ(texts.size(), 2u * perWriter);
    EXPECT_TRUE(texts.contains("first-19") && texts.contains("second-0"));
}

} // namespace
} // namespace quillvoce
