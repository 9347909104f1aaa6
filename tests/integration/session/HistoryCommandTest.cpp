/*
 * Runs the real program's history command in a temporary home and checks its plain lines, its
 * JSON, its usage error and its clearing. The test writes the history file itself, so it also pins
 * the stored format the command must read. That one file carries the state from step to step:
 * absent, written, listed twice, left alone by a wrong option, then removed.
 */
#include "PrivateBus.h"
#include "QtPrinters.h"
#include "QuillvoceProgram.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using test::QuillvoceProgram::run;

// `quillvoce history` reads the kept dictations itself, with or without Quillvoce running.
TEST(HistoryCommand, ListsTheKeptDictationsNewestFirstAsLinesOrJsonAndClearsThem) {
    const QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both directories point into the temporary home, so the run neither lists nor clears the
    // history of whoever runs the tests.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // The expected times are formatted in UTC, so the program's local time must be UTC too.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    const QString file = home.filePath(QStringLiteral("data/Quillvoce/history.json"));

    // With no history file yet, the command succeeds and prints nothing.
    test::QuillvoceProgram::Outcome listed = run(environment, {QStringLiteral("history")});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, QString());

    // Taken once, so the stored times and the expected ones derive from the same second.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto record = [](const char* text, qint64 time, const char* app, const char* outcome) {
        return QJsonObject{{QStringLiteral("text"), QString::fromUtf8(text)},
                           {QStringLiteral("time"), static_cast<double>(time)},
                           {QStringLiteral("app"), QString::fromUtf8(app)},
                           {QStringLiteral("outcome"), QString::fromLatin1(outcome)}};
    };
    // QFile creates the file but not its parent directories.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Stored oldest first, the reverse of the order expected in the listings.
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("dictations"),
                                         QJsonArray{record("Older one", now - 7200, "", "notPasted"),
                                                    record("Grüße aus Köln.\nZweite Zeile.", now - 60,
                                                           "Text Editor", "pasted")}}})
                  .toJson());
    // Closing flushes the buffered text, which the next process has to read.
    out.close();

    const auto at = [](qint64 time) {
        return QDateTime::fromSecsSinceEpoch(time, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    listed = run(environment, {QStringLiteral("history")});
    EXPECT_EQ(listed.exitCode, 0);
    // Fields are separated by tabs. The line break inside the newer text becomes a space, keeping
    // one line per dictation, and the empty app name of the older one is shown as "-".
    EXPECT_EQ(listed.out, at(now - 60) + QStringLiteral("\tText Editor\tGrüße aus Köln. Zweite Zeile.\n") +
                              at(now - 7200) + QStringLiteral("\t-\tOlder one\n"));

    const test::QuillvoceProgram::Outcome json =
        run(environment, {QStringLiteral("history"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0);
    const QJsonArray parsed = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(parsed.size(), 2);
    // Unlike the plain lines, JSON keeps the line break within the text.
    EXPECT_EQ(parsed[0].toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("Grüße aus Köln.\nZweite Zeile."));
    EXPECT_EQ(parsed[0].toObject().value(QStringLiteral("app")).toString(), QStringLiteral("Text Editor"));
    EXPECT_EQ(parsed[0].toObject().value(QStringLiteral("outcome")).toString(), QStringLiteral("pasted"));
    // The time is stored as a number of seconds but comes out as an ISO 8601 string in UTC.
    EXPECT_EQ(parsed[1].toObject().value(QStringLiteral("time")).toString(),
              QDateTime::fromSecsSinceEpoch(now - 7200, Qt::UTC).toString(Qt::ISODate));

    const test::QuillvoceProgram::Outcome wrong =
        run(environment, {QStringLiteral("history"), QStringLiteral("--all")});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.err, QStringLiteral("usage: quillvoce history [--json | --clear]\n"));

    EXPECT_EQ(run(environment, {QStringLiteral("history"), QStringLiteral("--clear")}).exitCode, 0);
    // Clearing deletes the file itself instead of leaving an empty list.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(run(environment, {QStringLiteral("history")}).out, QString());
}

} // namespace
} // namespace quillvoce
