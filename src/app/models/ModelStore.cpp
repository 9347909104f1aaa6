/*
 * Keeps the installed models, the selected one and the single running download in step with the
 * models directory and the saved settings, and signals changes to them. A model counts as
 * installed by its file's type and exact size; digests are left to the download work. install()
 * hands a request to download_, and finishDownload() takes the result back, with a fresh UUID
 * telling the current download's callbacks from those of an abandoned one. Selection changes pass
 * through setSelected() for the signal and saveSelection() for the setting.
 */
#include "app/models/ModelStore.h"

#include "app/control/Server.h"
#include "app/files/AppIdentity.h"
#include "app/files/XdgPaths.h"
#include "app/models/ModelStoreError.h"
#include "app/runtime/CoreBridge.h"
#include "app/runtime/WeakCallback.h"

#include <QDir>
#include <QFile>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillvoce {

namespace {

// The model of an earlier version, no longer offered; its file only takes space.
const QString retiredModelFileName = QStringLiteral("ggml-medium-q5_0.bin");
// What the retired model's selection was saved as.
const QString retiredModelRawValue = QStringLiteral("medium");

// Copies `from` to the new file `to`, in the kernel. A copy that fails part-way is removed; an existing
// `to` is an error and stays as it is.
Result<void> copyFile(const QString& from, const QString& to) {
    const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return Error::fromErrno(errno);
    }
    const int target =
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (target < 0) {
        // Kept aside because close() may overwrite errno.
        const int openErrno = errno;
        ::close(source);
        return Error::fromErrno(openErrno);
    }
    int copyErrno = 0;
    for (;;) {
        // With a null offset, sendfile advances the source's own file position, so each call
        // continues where the last one stopped. One call sends at most 1 GiB: a file of 1.5 GiB
        // needs at least two calls that send data, then one that returns 0.
        const ssize_t sent = ::sendfile(target, source, nullptr, 1 << 30);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0) {
            copyErrno = errno;
        }
        if (sent <= 0) {
            break;
        }
    }
    ::close(source);
    // Closing can report a write error that was held back until now, so it counts as a failed
    // copy. An earlier error is kept, being the first cause.
    if (::close(target) != 0 && copyErrno == 0) {
        copyErrno = errno;
    }
    if (copyErrno != 0) {
        ::unlink(QFile::encodeName(to).constData());
        return Error::fromErrno(copyErrno);
    }
    return {};
}

bool isUsableBase(const QUrl& url) {
    // A relative text such as "mirror/models" parses as a valid QUrl but has neither scheme nor
    // host, so it is refused as a base.
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

} // namespace

QString ModelStore::defaultDirectory() {
    return QDir(XdgPaths::dataHome()).filePath(QLatin1String(AppIdentity::name) + QStringLiteral("/Models"));
}

ModelStore::ModelStore(std::optional<QString> directory, DefaultsDatabase& defaults, ModelCatalog catalog,
                       std::optional<QSslConfiguration> tls, ModelDownload::Work download, QObject* parent)
    : QObject(parent), directory_(directory.value_or(defaultDirectory())), defaults_(defaults),
      catalog_(std::move(catalog)), tls_(std::move(tls)), download_(std::move(download)) {
    // The scan comes first: select() and chooseFallback() below accept only models listed in
    // installed_.
    installed_ = modelsOnDisk();
    const std::optional<QString> saved = defaults_.stringForKey(selectedModelKey);
    removeRetiredModels();

    // Runs once per settings database. If turbo is installed at that moment it replaces the saved
    // choice; if not, the flag is set all the same, so installing turbo later does not override
    // what the user chose.
    if (!defaults_.boolForKey(defaultModelIsXLKey)) {
        defaults_.setBool(defaultModelIsXLKey, true);
        if (installed_.contains(WhisperModel::turbo)) {
            select(WhisperModel::turbo);
            return;
        }
    }
    if (saved) {
        if (const std::optional<WhisperModel> model = CoreBridge::fromRawText<WhisperModel>(*saved);
            model && installed_.contains(*model)) {
            // The setting already holds this value, so it is not written again.
            selected_ = model;
            return;
        }
        // The retired name matches no current model. Turbo takes its place when installed, and
        // select() overwrites the old setting; otherwise the fallback below does.
        if (*saved == retiredModelRawValue && installed_.contains(WhisperModel::turbo)) {
            select(WhisperModel::turbo);
            return;
        }
    }
    chooseFallback();
}

QString ModelStore::pathOf(WhisperModel model) const {
    return QDir(directory_).filePath(QString::fromUtf8(fileName(model)));
}

std::set<WhisperModel> ModelStore::modelsOnDisk() const {
    std::set<WhisperModel> found;
    for (const WhisperModel model : allCases<WhisperModel>()) {
        if (catalog_.hasExpectedSize(model, pathOf(model))) {
            found.insert(model);
        }
    }
    return found;
}

// Brings the state up to date with files and settings changed from outside. The installed set is
// replaced before the selection is worked out, since the selection must be a member of it.
void ModelStore::refresh() {
    if (std::set<WhisperModel> found = modelsOnDisk(); found != installed_) {
        installed_ = std::move(found);
        emit installedChanged();
    }
    const std::optional<QString> saved = defaults_.stringForKey(selectedModelKey);
    const std::optional<WhisperModel> model =
        saved ? CoreBridge::fromRawText<WhisperModel>(*saved) : std::nullopt;
    if (model && installed_.contains(*model)) {
        setSelected(model);
    } else {
        // This also overwrites the saved choice, so a model whose file vanished is not selected
        // again merely because the file returns.
        chooseFallback();
    }
}

bool ModelStore::isLinkedFolder() const {
    struct stat info {};
    // cleanPath drops a trailing slash: with "/data/Models/" lstat would follow the link and
    // report the folder behind it. A folder that does not exist is not a link, so install() may go
    // on.
    return ::lstat(QFile::encodeName(QDir::cleanPath(directory_)).constData(), &info) == 0 &&
           S_ISLNK(info.st_mode);
}

void ModelStore::removeRetiredModels() {
    // Behind a link the file lies in a folder kept elsewhere, and nothing is deleted there.
    if (isLinkedFolder()) {
        return;
    }
    ::unlink(QFile::encodeName(QDir(directory_).filePath(retiredModelFileName)).constData());
}

void ModelStore::chooseFallback() {
    // The order is the preference: with small and base installed, small is chosen. With none
    // installed the choice stays empty and saveSelection() removes the setting.
    static constexpr std::array largestFirst{WhisperModel::turbo, WhisperModel::small, WhisperModel::base};
    std::optional<WhisperModel> choice;
    for (const WhisperModel model : largestFirst) {
        if (installed_.contains(model)) {
            choice = model;
            break;
        }
    }
    setSelected(choice);
    saveSelection();
}

void ModelStore::saveSelection() {
    if (selected_) {
        defaults_.setValue(selectedModelKey, CoreBridge::rawText(*selected_));
    } else {
        defaults_.remove(selectedModelKey);
    }
}

void ModelStore::select(WhisperModel model) {
    // url() looks at the disk again, so a model whose file has gone since the last scan is not
    // selected and the previous selection stays.
    if (!url(model)) {
        return;
    }
    setSelected(model);
    saveSelection();
    setErrorMessage({});
}

std::optional<QString> ModelStore::url(WhisperModel model) const {
    const QString path = pathOf(model);
    // Both tests are needed: installed_ may be older than the disk, and a file that appeared since
    // the last scan does not count until refresh() or a finished download adds it.
    if (!installed_.contains(model) || !catalog_.hasExpectedSize(model, path)) {
        return std::nullopt;
    }
    return path;
}

QUrl ModelStore::downloadAddress(WhisperModel model) const {
    QUrl base(builtInRepository);
    if (const std::optional<QString> text = defaults_.stringForKey(repositoryKey)) {
        // An unusable override is ignored without an error, and the built-in repository is used.
        if (const QUrl override(*text, QUrl::StrictMode); isUsableBase(override)) {
            base = override;
        }
    }
    return Server::url(base, QString::fromUtf8(fileName(model)));
}

Result<QString> ModelStore::snapshot(const QString& directory) const {
    const std::optional<QString> source = selected_ ? url(*selected_) : std::nullopt;
    if (!source) {
        return ModelStoreError::missingModel;
    }
    const QString destination = QDir(directory).filePath(QString::fromUtf8(fileName(*selected_)));
    // A hard link takes no extra space and keeps the data alive if uninstall() removes the
    // original name. It fails across file systems, for example, and then the bytes are copied. An
    // existing destination makes both ways fail and is left untouched.
    if (::link(QFile::encodeName(*source).constData(), QFile::encodeName(destination).constData()) == 0) {
        return destination;
    }
    if (const Result<void> copied = copyFile(*source, destination); !copied.hasValue()) {
        return copied.error();
    }
    return destination;
}

void ModelStore::install(WhisperModel model) {
    // One download runs at a time; a second request is ignored until the first ends or is
    // cancelled.
    if (installed_.contains(model) || downloading_) {
        return;
    }
    if (isLinkedFolder()) {
        setErrorMessage(Error(ModelStoreError::linkedFolder).description);
        return;
    }
    setErrorMessage({});
    const QUuid id = QUuid::createUuid();
    // Set before the task starts, because the progress and completion callbacks compare their own
    // id with it.
    downloadID_ = id;
    setDownloading(model);
    setProgress(0.0);

    ModelDownload::Request request{
        directory_,
        model,
        catalog_,
        downloadAddress(model),
        id,
        tls_.value_or(QSslConfiguration::defaultConfiguration()),
        weakCallback(this,
                     [this, id](double fraction) {
                         // A fraction from a cancelled download arrives with an old id and must
                         // not move the bar of the next one.
                         if (downloadID_ == id) {
                             setProgress(fraction);
                         }
                     }),
    };
    downloadTask_.start(
        [this, request = std::move(request)](CancellationToken token) mutable {
            return download_(std::move(request), std::move(token));
        },
        [this, id, model](Result<void> result) { finishDownload(id, model, result); });
}

void ModelStore::finishDownload(const QUuid& id, WhisperModel model, const Result<void>& result) {
    const bool current = downloadID_ == id;
    if (result.hasValue()) {
        // Done even for a download that is no longer current, since its file may have reached its
        // place before the cancellation took effect. The insertion reports false if refresh() has
        // already found the file, which avoids a second signal. It must precede select(), which
        // refuses models not in the set.
        if (installed_.insert(model).second) {
            emit installedChanged();
        }
        // A new model is selected only when there is no selection; it does not displace the user's
        // choice.
        if (!selected_) {
            select(model);
        }
    } else if (result.isError() && current) {
        setErrorMessage(result.error().description);
    }
    // An outdated result leaves these fields alone, as they may already describe the next
    // download.
    if (current) {
        downloadID_.reset();
        setDownloading(std::nullopt);
        setProgress(0.0);
    }
    emit downloadEnded();
}

void ModelStore::cancelDownload() {
    // The state is idle before the work hears of the cancellation, so nothing it does on its way out can
    // touch this download's state (or the next one's).
    downloadID_.reset();
    setDownloading(std::nullopt);
    setProgress(0.0);
    downloadTask_.cancel();
}

void ModelStore::uninstall(WhisperModel model) {
    if (!installed_.contains(model)) {
        return;
    }
    if (isLinkedFolder()) {
        setErrorMessage(Error(ModelStoreError::linkedFolder).description);
        return;
    }
    // A file that is already gone counts as removed, so the state below is still brought up to
    // date.
    if (::unlink(QFile::encodeName(pathOf(model)).constData()) != 0 && errno != ENOENT) {
        setErrorMessage(Error::fromErrno(errno).description);
        return;
    }
    // Erased before chooseFallback(), which would otherwise pick the removed model again.
    installed_.erase(model);
    emit installedChanged();
    if (selected_ == model) {
        chooseFallback();
    }
    setErrorMessage({});
}

QString ModelStore::selectedRawValue() const {
    return selected_ ? CoreBridge::rawText(*selected_) : QString();
}

QStringList ModelStore::installedRawValues() const {
    QStringList values;
    // The set is ordered by enumerator value, so the list does not depend on the order of
    // installation.
    for (const WhisperModel model : installed_) {
        values.append(CoreBridge::rawText(model));
    }
    return values;
}

QString ModelStore::downloadingRawValue() const {
    return downloading_ ? CoreBridge::rawText(*downloading_) : QString();
}

void ModelStore::setSelected(std::optional<WhisperModel> model) {
    if (selected_ != model) {
        // Stored before the signal, so that a slot reading the selection sees the new value; the
        // setters below keep the same order and stay silent when nothing changes.
        selected_ = model;
        emit selectedChanged();
    }
}

void ModelStore::setDownloading(std::optional<WhisperModel> model) {
    if (downloading_ != model) {
        downloading_ = model;
        emit downloadingChanged();
    }
}

void ModelStore::setProgress(double value) {
    if (progress_ != value) {
        progress_ = value;
        emit progressChanged();
    }
}

void ModelStore::setErrorMessage(const QString& message) {
    if (errorMessage_ != message) {
        errorMessage_ = message;
        emit errorMessageChanged();
    }
}

} // namespace quillvoce
