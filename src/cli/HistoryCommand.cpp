/*
 * Prints, exports or deletes the recent dictations. The one-argument overload opens the history on
 * its standard file and the process's own streams, then calls the other, which does the work on
 * whatever history and streams it is given. Options are matched against the whole argument list,
 * so `--json --clear` is neither of the two and ends in the usage status.
 */
#include "cli/HistoryCommand.h"

#include "app/history/DictationHistory.h"
#include "app/runtime/CoreBridge.h"
#include "cli/ExitStatus.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillvoce {

namespace {

// A transcript of several lines is shown on one, so that each dictation is one line of the listing.
QString oneLine(const std::string& text) {
    // simplified() trims the ends and turns each run of white space into one space, tabs included,
    // so "a\n\tb" becomes "a b" and the text cannot add columns to the tab-separated listing.
    return QString::fromStdString(text).simplified();
}

} // namespace

int runHistoryCommand(const QStringList& arguments, DictationHistory& history, QTextStream& out,
                      QTextStream& err) {
    if (arguments == QStringList{QStringLiteral("--clear")}) {
        return history.clear()
                   ? ExitStatus::success
                   : ExitStatus::fail(err, QStringLiteral("The recent dictations could not be deleted."));
    }
    const std::vector<DictationRecord> records = history.records();
    if (arguments == QStringList{QStringLiteral("--json")}) {
        QJsonArray array;
        for (const DictationRecord& record : records) {
            // Unlike the listing, this keeps the text's line breaks, leaves an unknown application
            // as an empty string and gives the time in UTC, so the output does not depend on the
            // computer's time zone.
            array.append(QJsonObject{
                {QStringLiteral("text"), QString::fromStdString(record.text)},
                {QStringLiteral("time"),
                 QDateTime::fromSecsSinceEpoch(record.time).toOffsetFromUtc(0).toString(Qt::ISODate)},
                {QStringLiteral("app"), QString::fromStdString(record.app)},
                {QStringLiteral("outcome"), CoreBridge::rawText(record.outcome)}});
        }
        // With no records this still prints a valid, empty array.
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return ExitStatus::success;
    }
    if (!arguments.isEmpty()) {
        err << "usage: quillvoce history [--json | --clear]\n";
        return ExitStatus::usage;
    }
    for (const DictationRecord& record : records) {
        // The dash keeps the middle column from being empty when no application was recorded.
        const QString app = record.app.empty() ? QStringLiteral("-") : QString::fromStdString(record.app);
        out << QDateTime::fromSecsSinceEpoch(record.time).toString(QStringLiteral("yyyy-MM-dd HH:mm")) << '\t'
            << app << '\t' << oneLine(record.text) << '\n';
    }
    out.flush();
    return ExitStatus::success;
}

int runHistoryCommand(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    DefaultsDatabase file(DictationHistory::standardFilePath(), QStringLiteral("recent dictations"));
    DictationHistory history(file, PreferencesStore::shared());
    return runHistoryCommand(arguments, history, out, err);
}

} // namespace quillvoce
