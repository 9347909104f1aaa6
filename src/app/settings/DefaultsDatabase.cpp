#include "app/settings/DefaultsDatabase.h"

#include "app/files/AppIdentity.h"
#include "app/files/SafeFiles.h"
#include "app/files/XdgPaths.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillvoce {

namespace {

// Only a file that was read and is no JSON object (or a path that is no regular file) is corrupt. Any
// other failure to read it, such as running out of file descriptors or an I/O error, says nothing about
// the file: it is unreadable for now and stays as it is.
enum class FileState { missing, readable, corrupt, unreadable };

struct Snapshot {
    FileState state = FileState::missing;
    QJsonObject values;
    // Why the file is unreadable.
    int error = 0;
    // The file that was read; none when there was none.
    std::optional<struct stat> info;
};

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

Snapshot unusableFile(FileState state, int error = 0) {
    Snapshot snapshot;
    snapshot.state = state;
    snapshot.error = error;
    return snapshot;
}

Snapshot readFile(const QString& path) {
    // Non-blocking, so that a pipe in the file's place cannot hold up the program.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? Snapshot{} : unusableFile(FileState::unreadable, errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return unusableFile(FileState::unreadable, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return unusableFile(FileState::corrupt);
    }
    QByteArray bytes;
    char buffer[16384];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            return unusableFile(FileState::unreadable, error);
        }
        bytes.append(buffer, count);
    }
    ::close(fd);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return unusableFile(FileState::corrupt);
    }
    Snapshot snapshot;
    snapshot.state = FileState::readable;
    snapshot.values = document.object();
    snapshot.info = info;
    return snapshot;
}

// Serialises writers of the same file across processes for as long as it lives.
class FileLock {
  public:
    explicit FileLock(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        int locked = -1;
        while (fd_ >= 0 && (locked = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        error_ = fd_ < 0 || locked != 0 ? errno : 0;
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Zero when the lock is held, otherwise why it is not.
    int error() const { return error_; }

  private:
    int fd_;
    int error_ = 0;
};

QString lockPath(const QString& filePath) {
    return filePath + QStringLiteral(".lock");
}

// Keeps an unusable file for the user to inspect instead of overwriting it; one line on stderr says where.
void moveAside(const QString& path, const QString& contents) {
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = base;
    struct stat info {};
    for (int n = 2; ::lstat(QFile::encodeName(aside).constData(), &info) == 0; ++n) {
        aside = base + QLatin1Char('-') + QString::number(n);
    }
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0) {
        qWarning().noquote() << "Quillvoce: the" << contents << "file" << path
                             << "could not be read; it was moved to" << aside << "and the" << contents
                             << "start empty.";
    } else {
        qWarning().noquote() << "Quillvoce: the" << contents << "file" << path
                             << "could not be read and could not be moved aside:"
                             << Error::fromErrno(errno).description;
    }
}

// A settings file that is a symbolic link (kept with the user's other configuration files, say) is
// updated where it points, so that the link survives.
QString replacedFile(const QString& path) {
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : QString();
    return target.isEmpty() ? path : target;
}

void applyChange(QJsonObject& values, const QString& key, const QJsonValue& value) {
    if (value.isUndefined()) {
        values.remove(key);
    } else {
        values.insert(key, value);
    }
}

bool isTrueText(const QString& text) {
    for (const char* word : {"YES", "true", "1"}) {
        if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<QList<double>> numberList(const QJsonValue& value) {
    if (!value.isArray()) {
        return std::nullopt;
    }
    QList<double> numbers;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isDouble()) {
            return std::nullopt;
        }
        numbers.append(element.toDouble());
    }
    return numbers;
}

} // namespace

DefaultsDatabase::DefaultsDatabase(QString filePath, QString contentsName, QObject* parent)
    : QObject(parent), filePath_(std::move(filePath)), contentsName_(std::move(contentsName)) {
    Snapshot snapshot = readFile(filePath_);
    if (snapshot.state == FileState::corrupt) {
        // Check again under the lock: a writer in another process may have just replaced the file.
        const FileLock lock(lockPath(filePath_));
        if (lock.error() == 0) {
            snapshot = readFile(filePath_);
            if (snapshot.state == FileState::corrupt) {
                moveAside(filePath_, contentsName_);
            }
        }
    }
    if (snapshot.state == FileState::unreadable) {
        // Formatted without QDebug's stream, which itself may need a descriptor when none is free.
        qWarning("%s", qUtf8Printable(
                           QStringLiteral("Quillvoce: the %1 file %2 could not be read (%3); it is "
                                          "left as it is and the %1 start empty.")
                               .arg(contentsName_, filePath_, Error::fromErrno(snapshot.error).description)));
    }
    values_ = snapshot.values;
    if (snapshot.state == FileState::readable || snapshot.state == FileState::missing) {
        seen_ = stampOf(snapshot.info);
    }
}

DefaultsDatabase::FileStamp DefaultsDatabase::stampOf(const std::optional<struct stat>& info) {
    if (!info) {
        return {};
    }
    return {true,
            info->st_dev,
            info->st_ino,
            info->st_size,
            nanoseconds(info->st_mtim),
            nanoseconds(info->st_ctim)};
}

std::optional<DefaultsDatabase::FileStamp> DefaultsDatabase::stampOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return errno == ENOENT ? std::optional(FileStamp{}) : std::nullopt;
    }
    return stampOf(std::optional(info));
}

const QJsonObject& DefaultsDatabase::values() const {
    const std::optional<FileStamp> now = stampOf(filePath_);
    if (!now || now == seen_) {
        return values_;
    }
    // A file that cannot be read now (half written by an editor, say) leaves the last values in place.
    const Snapshot snapshot = readFile(filePath_);
    if (snapshot.state == FileState::readable || snapshot.state == FileState::missing) {
        values_ = snapshot.values;
        seen_ = stampOf(snapshot.info);
    }
    return values_;
}

DefaultsDatabase& DefaultsDatabase::standard() {
    static DefaultsDatabase database(standardFilePath());
    return database;
}

QString DefaultsDatabase::standardFilePath() {
    return XdgPaths::configHome() + QLatin1Char('/') + QLatin1String(AppIdentity::name) +
           QStringLiteral("/defaults.json");
}

std::optional<QString> DefaultsDatabase::stringForKey(const QString& key) const {
    const QJsonValue value = values().value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

bool DefaultsDatabase::boolForKey(const QString& key) const {
    const QJsonValue value = values().value(key);
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        return value.toDouble() != 0.0;
    }
    return value.isString() && isTrueText(value.toString());
}

std::optional<QJsonValue> DefaultsDatabase::objectForKey(const QString& key) const {
    const QJsonObject& all = values();
    const auto found = all.constFind(key);
    if (found == all.constEnd()) {
        return std::nullopt;
    }
    return found.value();
}

std::optional<QStringList> DefaultsDatabase::stringArrayForKey(const QString& key) const {
    const QJsonValue value = values().value(key);
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList strings;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isString()) {
            return std::nullopt;
        }
        strings.append(element.toString());
    }
    return strings;
}

std::optional<QMap<QString, double>> DefaultsDatabase::dictionaryOfNumbers(const QString& key) const {
    const QJsonValue value = values().value(key);
    if (!value.isObject()) {
        return std::nullopt;
    }
    QMap<QString, double> numbers;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isDouble()) {
            return std::nullopt;
        }
        numbers.insert(it.key(), it.value().toDouble());
    }
    return numbers;
}

std::optional<QMap<QString, QList<double>>>
DefaultsDatabase::dictionaryOfNumberLists(const QString& key) const {
    const QJsonValue value = values().value(key);
    if (!value.isObject()) {
        return std::nullopt;
    }
    QMap<QString, QList<double>> lists;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        auto numbers = numberList(it.value());
        if (!numbers) {
            return std::nullopt;
        }
        lists.insert(it.key(), *numbers);
    }
    return lists;
}

bool DefaultsDatabase::setValue(const QString& key, const QJsonValue& value) {
    return update(key, [&value](const QJsonValue&) { return value; });
}

bool DefaultsDatabase::update(const QString& key,
                              const std::function<QJsonValue(const QJsonValue&)>& change) {
    applyChange(values_, key, change(values().value(key)));
    bool stored = false;
    Result<void> outcome = SafeFiles::makeDirectories(QFileInfo(filePath_).absolutePath());
    if (outcome.hasValue()) {
        const FileLock lock(lockPath(filePath_));
        Snapshot current =
            lock.error() == 0 ? readFile(filePath_) : unusableFile(FileState::unreadable, lock.error());
        const QJsonValue value = change(current.values.value(key));
        // Removing a key the file does not hold leaves the file as it is.
        const bool rewrite =
            !(value.isUndefined() && current.state != FileState::corrupt && !current.values.contains(key));
        if (current.state == FileState::unreadable) {
            // What the file holds is unknown, so writing what this process knows could lose settings.
            outcome = Error::fromErrno(current.error);
        } else if (current.state == FileState::corrupt) {
            // Whatever broke the file, what this process knows is the best state to continue from.
            moveAside(filePath_, contentsName_);
            current.values = values_;
        } else {
            applyChange(current.values, key, value);
            values_ = current.values;
        }
        if (rewrite && outcome.hasValue()) {
            outcome =
                SafeFiles::writeAtomically(replacedFile(filePath_), QJsonDocument(current.values).toJson());
        }
        if (current.state != FileState::unreadable) {
            // Saved or not, values_ now accounts for the file as it is.
            seen_ = stampOf(filePath_);
        }
        stored = outcome.hasValue();
    }
    if (!stored) {
        qWarning("%s", qUtf8Printable(QStringLiteral("Quillvoce: could not save the %1 file %2 - %3")
                                          .arg(contentsName_, filePath_, outcome.error().description)));
    }
    emit changed(key);
    return stored;
}

bool DefaultsDatabase::setBool(const QString& key, bool value) {
    return setValue(key, QJsonValue(value));
}

bool DefaultsDatabase::remove(const QString& key) {
    return setValue(key, QJsonValue(QJsonValue::Undefined));
}

bool DefaultsDatabase::deleteFile() {
    const QStringList keys = values_.keys();
    values_ = QJsonObject();
    Result<void> outcome;
    {
        const FileLock lock(lockPath(filePath_));
        if (::unlink(QFile::encodeName(filePath_).constData()) != 0 && errno != ENOENT) {
            outcome = Error::fromErrno(errno);
        }
        seen_ = stampOf(filePath_);
    }
    if (outcome.isError()) {
        qWarning("%s", qUtf8Printable(QStringLiteral("Quillvoce: could not delete the %1 file %2 - %3")
                                          .arg(contentsName_, filePath_, outcome.error().description)));
    }
    for (const QString& key : keys) {
        emit changed(key);
    }
    return outcome.hasValue();
}

} // namespace quillvoce
