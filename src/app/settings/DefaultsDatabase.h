#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace quillvoce {

// The user defaults database: one JSON object in a file, whose values keep their types (booleans,
// numbers, texts, arrays, objects), so that a text stored where a boolean belongs stays recognisable.
//
// The file is read at construction, and read again whenever another process (another instance, a command,
// an editor) has changed it since: every read answers what the file holds now. Every write lands at once:
// under an advisory lock shared with other processes, the current file is read again, the one change is
// applied and the whole file is replaced atomically, so concurrent writers of different keys all survive. A
// file that was read and is not a JSON object (or is not a regular file) is kept aside as
// "<name>.corrupt-<time>" and the database starts empty. A file that cannot be read for now (no file
// descriptor left, an I/O error) is left alone: the database starts empty, and a write fails rather than
// replace settings it could not read.
//
// Main thread only.
class DefaultsDatabase : public QObject {
    Q_OBJECT

  public:
    // `contentsName` names what the file holds in the warnings about it ("the settings start empty").
    explicit DefaultsDatabase(QString filePath, QString contentsName = QStringLiteral("settings"),
                              QObject* parent = nullptr);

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
    // Writes what `change` makes of the key's current value (undefined when missing), applied under the
    // lock to the file as it is then, so that changes of one key by several processes all survive.
    // `change` is called more than once and must depend on its argument only.
    bool update(const QString& key, const std::function<QJsonValue(const QJsonValue&)>& change);
    // Deletes the file, so that nothing of it stays on the disk; the database is empty afterwards.
    bool deleteFile();

  signals:
    // After every write to `key`, also when the value did not change.
    void changed(const QString& key);

  private:
    // What identifies one version of the file: a replaced file has another inode, an edited one another
    // modification time or size. `exists` false for no file at all.
    struct FileStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const std::optional<struct stat>& info);
    // None when the file's state cannot be told.
    static std::optional<FileStamp> stampOf(const QString& path);

    // The values, read again first when the file is no longer the version last read or written.
    const QJsonObject& values() const;

    QString filePath_;
    QString contentsName_;
    mutable QJsonObject values_;
    // The version of the file that values_ reflects; none when that is not known.
    mutable std::optional<FileStamp> seen_;
};

} // namespace quillvoce
