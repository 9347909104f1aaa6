/*
 * Stores recent dictations as a JSON array under one key of the database file and reads them back
 * from there on each request, with no list cached in the object. recordsIn and stored convert
 * between the array and the records, and keptDictations decides which of them remain, on reading
 * as well as on writing. The keep preference gates add, and switching it off runs clear. Listeners
 * learn of additions and clearing through the changed signal.
 */
#include "app/history/DictationHistory.h"

#include "app/files/AppIdentity.h"
#include "app/files/XdgPaths.h"
#include "app/runtime/CoreBridge.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace quillvoce {

namespace {

const QString recordsKey = QStringLiteral("dictations");

// Elements that are not records (written by hand, say) are left out.
std::vector<DictationRecord> recordsIn(const QJsonValue& stored) {
    // A value that is not an array reads as an empty one, and so gives no records.
    std::vector<DictationRecord> records;
    for (const QJsonValue element : stored.toArray()) {
        const QJsonObject object = element.toObject();
        const QJsonValue text = object.value(QStringLiteral("text"));
        const QJsonValue time = object.value(QStringLiteral("time"));
        const std::optional<DictationOutcome> outcome =
            CoreBridge::fromRawText<DictationOutcome>(object.value(QStringLiteral("outcome")).toString());
        // Text, time and a known outcome are required. A missing app is accepted and becomes an
        // empty string.
        if (!text.isString() || text.toString().isEmpty() || !time.isDouble() || !outcome) {
            continue;
        }
        records.push_back({text.toString().toStdString(), static_cast<std::int64_t>(time.toDouble()),
                           object.value(QStringLiteral("app")).toString().toStdString(), *outcome});
    }
    return records;
}

QJsonValue stored(const std::vector<DictationRecord>& records) {
    QJsonArray array;
    for (const DictationRecord& record : records) {
        // JSON numbers are doubles here, which hold whole seconds exactly up to 2^53.
        array.append(QJsonObject{{QStringLiteral("text"), QString::fromStdString(record.text)},
                                 {QStringLiteral("time"), static_cast<double>(record.time)},
                                 {QStringLiteral("app"), QString::fromStdString(record.app)},
                                 {QStringLiteral("outcome"), CoreBridge::rawText(record.outcome)}});
    }
    return array;
}

} // namespace

DictationHistory::DictationHistory(DefaultsDatabase& file, PreferencesStore& preferences, WallClock now,
                                   QObject* parent)
    : QObject(parent), file_(file), preferences_(preferences), now_(std::move(now)) {
    const std::optional<QJsonValue> kept = file_.objectForKey(recordsKey);
    // Rewrites the file only if records have to go: with 5 readable records of which 3 are kept, 5
    // differs from 3. Unreadable elements are missing from both counts, so they alone cause no
    // write.
    if (kept && recordsIn(*kept).size() != records().size()) {
        file_.update(recordsKey, [this](const QJsonValue& current) {
            return stored(keptDictations(recordsIn(current), now_()));
        });
    }
    connect(&preferences_, &PreferencesStore::keepRecentDictationsChanged, this, [this] {
        if (!preferences_.keepRecentDictations()) {
            clear();
        }
    });
}

QString DictationHistory::standardFilePath() {
    return XdgPaths::dataHome() + QLatin1Char('/') + QLatin1String(AppIdentity::name) +
           QStringLiteral("/history.json");
}

std::int64_t DictationHistory::currentTime() {
    return QDateTime::currentSecsSinceEpoch();
}

std::vector<DictationRecord> DictationHistory::records() const {
    const std::optional<QJsonValue> kept = file_.objectForKey(recordsKey);
    // Filtered again on each read, because records may have dropped out as time passed since the
    // last write.
    return kept ? keptDictations(recordsIn(*kept), now_()) : std::vector<DictationRecord>{};
}

std::optional<DictationRecord> DictationHistory::newest() const {
    const std::vector<DictationRecord> all = records();
    // The front is the newest because add inserts there.
    return all.empty() ? std::nullopt : std::optional(all.front());
}

void DictationHistory::add(std::string text, std::string app, DictationOutcome outcome) {
    if (!preferences_.keepRecentDictations()) {
        return;
    }
    const DictationRecord record{std::move(text), now_(), std::move(app), outcome};
    // The list is built from the value update passes in, not from an earlier read, and is trimmed
    // after the insertion so that the new record counts too.
    file_.update(recordsKey, [this, &record](const QJsonValue& current) {
        std::vector<DictationRecord> records = recordsIn(current);
        records.insert(records.begin(), record);
        return stored(keptDictations(std::move(records), now_()));
    });
    emit changed();
}

bool DictationHistory::clear() {
    const bool cleared = file_.deleteFile();
    // Sent even when the deletion failed, so listeners should read the records again rather than
    // assume there are none.
    emit changed();
    return cleared;
}

} // namespace quillvoce
