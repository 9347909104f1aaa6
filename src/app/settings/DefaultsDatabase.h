#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillvoce {

// The user defaults database: one JSON object in a file, whose values keep their types (booleans,
// numbers, texts, arrays, objects), so that a text stored where a boolean belongs stays recognisable.
//
// The file is read once, at construction. Every write lands at once: under an advisory lock shared with
// other processes, the current file is read again, the one change is applied and the whole file is
// replaced atomically, so concurrent writers of different keys all survive. A file that was read and is
// not a JSON object (or is not a regular file) is kept aside as "<name>.corrupt-<time>" and the database
// starts empty. A file that cannot be read for now (no file descriptor left, an I/O error) is left
// alone: the database starts empty, and a write fails rather than replace settings it could not read.
//
// Main thread only.
class DefaultsDatabase : public QObject {
    Q_OBJECT

  public:
    explicit DefaultsDatabase(QString filePath, QObject* parent = nullptr);

    // The process-wide database at $XDG_CONFIG_HOME/Quillvoce/defaults.json.
    static DefaultsDatabase& standard();
    static QString standardFilePath();

    const QString& filePath() const { return filePath_; }

    // None when missing. Texts only: a number is not turned into text, since no key of this program
    // holds text that could be written as a number.
    std::optional<QString> stringForKey(const QString& key) const;
    // True for the boolean true, a non-zero number, and the texts "YES", "true" and "1" in any letter
    // case; false for anything else, including a missing key.
    bool boolForKey(const QString& key) const;
    // The stored value whatever its type; none when missing.
    std::optional<QJsonValue> objectForKey(const QString& key) const;
    // None unless the value is an array whose every element is a text.
    std::optional<QStringList> stringArrayForKey(const QString& key) const;
    // None unless the value is an object whose every member is a number.
    std::optional<QMap<QString, double>> dictionaryOfNumbers(const QString& key) const;
    // None unless the value is an object whose every member is an array of numbers.
    std::optional<QMap<QString, QList<double>>> dictionaryOfNumberLists(const QString& key) const;

    // Each returns whether the change reached the file. The value is kept in memory either way, and a
    // failure is reported with one line on stderr. An undefined value removes the key.
    bool setValue(const QString& key, const QJsonValue& value);
    bool setBool(const QString& key, bool value);
    bool remove(const QString& key);

  signals:
    // After every write to `key`, also when the value did not change.
    void changed(const QString& key);

  private:
    QString filePath_;
    QJsonObject values_;
};

} // namespace quillvoce
