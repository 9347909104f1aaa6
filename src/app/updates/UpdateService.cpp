/*
 * Runs the update as coroutines on the main thread, with all visible state going through four
 * setters that emit the change signals. A check passes the fetched manifest to evaluate(), which
 * alone decides what is offered in `available_`; install() then takes that release through
 * fetchPackage(), matches() and openPackage(). Both entry points test and set `busy_` before they
 * first suspend, so they cannot overlap. Each takes a token from `lifetime_` at the start and
 * tests it after every wait before touching a member, because the service may have been destroyed
 * meanwhile.
 */
#include "app/updates/UpdateService.h"

#include "app/control/Server.h"
#include "app/files/SafeFiles.h"
#include "app/files/XdgPaths.h"
#include "app/models/DownloadProgress.h"
#include "app/models/FileDigest.h"
#include "app/runtime/CoreBridge.h"
#include "app/runtime/PoolThread.h"
#include "app/runtime/WeakCallback.h"
#include "app/updates/ServiceRequest.h"
#include "app/updates/UpdateError.h"
#include "core/Base64.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QRegularExpression>
#include <cerrno>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace quillvoce {

namespace {

const QString product = QStringLiteral("Quillvoce");

namespace Message {

QString checking() {
    return QStringLiteral("Checking for updates…");
}
// Names the built-in service, also while "serverURL" points elsewhere.
QString unreachable() {
    return QStringLiteral("Could not reach ") + QUrl(QLatin1String(Server::builtInBase)).host() +
           QStringLiteral(". Check your internet connection.");
}
QString available(const ReleaseInfo& release) {
    return product + QLatin1Char(' ') + CoreBridge::toQString(release.version) +
           QStringLiteral(" is available.");
}
QString latest() {
    return product + QLatin1Char(' ') + Server::appVersion() + QStringLiteral(" is the latest version.");
}
QString rejected() {
    return QStringLiteral("The update information failed its security check. Quillvoce ignored it.");
}
QString downloading(const ReleaseInfo& release) {
    return QStringLiteral("Downloading Quillvoce ") + CoreBridge::toQString(release.version) +
           QStringLiteral("…");
}
QString verifying() {
    return QStringLiteral("Checking the download…");
}
QString failed(const Error& error) {
    return QStringLiteral("The download failed: ") + error.description;
}
QString mismatch() {
    return description(UpdateError::packageMismatch);
}
QString opened() {
    return QStringLiteral("Installer opened. Follow its steps. It quits Quillvoce before it installs the "
                          "update.");
}

// `path` as one word of a shell command line.
QString shellWord(const QString& path) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(path).hasMatch()) {
        return path;
    }
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The desktop has no application for Debian packages (or none could start): apt installs it as well.
QString installByHand(const QString& path) {
    return QStringLiteral("No installer could open the update. To install it, run: sudo apt install ") +
           shellWord(path);
}

} // namespace Message

// A view without a copy: `data` must outlive the span and stay unmodified while it is used.
std::span<const std::uint8_t> bytesOf(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())};
}

} // namespace

const std::vector<std::uint8_t>& UpdateService::publicKey() {
    // Decoded once and shared by later calls; text that is not valid base64 gives an empty key.
    static const std::vector<std::uint8_t> key =
        Base64::decode(publicKeyText).value_or(std::vector<std::uint8_t>{});
    return key;
}

QString UpdateService::downloadDirectory() {
    return QDir(XdgPaths::cacheHome()).filePath(QStringLiteral("com.local.quillvoce/Updates"));
}

UpdateService::UpdateService(DefaultsDatabase& defaults, FileOpener& opener, const Clock& clock,
                             std::vector<std::uint8_t> key, std::optional<QSslConfiguration> tls,
                             QObject* parent)
    : QObject(parent), defaults_(defaults), opener_(opener), clock_(clock), key_(std::move(key)),
      tls_(std::move(tls)) {}

UpdateService::~UpdateService() {
    // The coroutines hold their own tokens, so they can still see this cancellation when they
    // resume after the members are gone.
    lifetime_.cancel();
}

QSslConfiguration UpdateService::tls() const {
    return tls_.value_or(QSslConfiguration::defaultConfiguration());
}

QCoro::Task<> UpdateService::checkIfDue() {
    // With no answer so far the check goes ahead. After an answer at 1000.0, a call at 44199.0
    // returns (43199 is below 43200) and one at 44200.0 checks.
    if (lastCheck_ && clock_.uptime() - *lastCheck_ < dueInterval) {
        co_return;
    }
    co_await check(false);
}

QCoro::Task<> UpdateService::check(bool userInitiated) {
    if (busy_) {
        co_return;
    }
    const CancellationToken token = lifetime_.token();
    setBusy(true);
    // A background check leaves the message of an earlier outcome in place while it runs.
    if (userInitiated) {
        setMessage(Message::checking());
    }
    const Result<ServiceRequest::Answer> answer = co_await ServiceRequest::get(
        Server::url(Server::base(defaults_), u"api/app/latest"), tls(), maxManifestBytes, token);
    // Comes before any member is used, even `busy_`: after destruction only the locals of this
    // coroutine are left.
    if (token.isCancelled()) {
        co_return;
    }
    if (answer.hasValue()) {
        // Set only when an answer came, so after a failed connection the next checkIfDue() is not
        // held back by this attempt.
        lastCheck_ = clock_.uptime();
        evaluate(answer.value().status, answer.value().body, userInitiated);
    } else if (userInitiated) {
        setMessage(Message::unreachable());
    }
    // Comes last, so a slot on busyChanged that starts the next check or installation finds this
    // one's results already in place.
    setBusy(false);
}

void UpdateService::evaluate(int status, const std::optional<QByteArray>& body, bool userInitiated) {
    // The body of such an answer is not looked at, and a release found earlier stays available.
    if (status != 200) {
        if (userInitiated) {
            setMessage(Message::latest());
        }
        return;
    }
    // An answer too long to be a manifest is treated like any other that fails verification.
    std::optional<ReleaseInfo> release =
        body ? ReleaseInfo::verified(bytesOf(*body), key_) : std::optional<ReleaseInfo>();
    // A rejected manifest does not withdraw a release that was verified earlier; `available_`
    // changes only below.
    if (!release) {
        setMessage(Message::rejected());
        return;
    }
    // Only the build number decides, not the version text: with build 120 running, 121 is offered
    // and 120 is not.
    if (Server::appBuild() < release->build) {
        // Composed before the move on the next line, which leaves `release` unusable.
        const QString text = Message::available(*release);
        setAvailable(std::move(release));
        setMessage(text);
        return;
    }
    // A valid manifest without a newer build withdraws an earlier offer, in background checks too.
    setAvailable(std::nullopt);
    if (userInitiated) {
        setMessage(Message::latest());
    }
}

QCoro::Task<> UpdateService::install() {
    if (!available_ || busy_) {
        co_return;
    }
    // A copy in the coroutine's frame, so the steps after a wait do not depend on `available_`.
    const ReleaseInfo release = *available_;
    const CancellationToken token = lifetime_.token();
    setBusy(true);
    setMessage(Message::downloading(release));
    setProgress(0.0);

    const QString destination = QDir(downloadDirectory()).filePath(CoreBridge::toQString(release.file));
    const Result<bool> verdict = co_await fetchPackage(release, destination, token);
    if (token.isCancelled()) {
        co_return;
    }
    // An error means that no verdict was reached; false means that a package arrived but is not
    // the published one. That file is deleted so that it cannot be opened from the folder later.
    if (verdict.isError()) {
        setMessage(Message::failed(verdict.error()));
    } else if (!verdict.value()) {
        ::unlink(QFile::encodeName(destination).constData());
        setMessage(Message::mismatch());
    } else {
        // WORKAROUND(gcc12): the future is not a temporary inside co_await, where it would be destroyed
        // twice.
        const QFuture<bool> answer = openPackage(destination);
        const bool opened = co_await answer;
        if (token.isCancelled()) {
            co_return;
        }
        // The package is kept in both cases: the installer may still be reading it, and the
        // command for installing by hand names its path.
        setMessage(opened ? Message::opened() : Message::installByHand(destination));
    }
    // Every outcome but cancellation must get here. A return that skipped it would leave `busy_`
    // set, and all later checks and installations would be dropped.
    endInstallation();
}

ResultTask<bool> UpdateService::fetchPackage(ReleaseInfo release, QString destination,
                                             CancellationToken token) {
    // Every installation starts from an empty folder.
    const QString directory = downloadDirectory();
    // Removing the whole folder also clears packages of earlier releases and what a broken
    // download left behind.
    SafeFiles::removeTree(directory);
    if (const Result<void> made = SafeFiles::makeDirectories(directory); !made.hasValue()) {
        co_return made.failure<bool>();
    }

    // Progress reports are tied to this object by weakCallback and to the token, so a late one
    // changes nothing once the service is going away.
    DownloadProgress transfer(
        release.size,
        weakCallback(this,
                     [this, token](double fraction) {
                         if (!token.isCancelled()) {
                             setProgress(fraction);
                         }
                     }),
        tls(), std::chrono::seconds(60),
        {badServerResponse, UpdateError::insecureAddress, UpdateError::packageMismatch});
    const QUrl source = Server::url(Server::base(defaults_),
                                    QStringLiteral("downloads/") + CoreBridge::toQString(release.file));
    // The package is checked afterwards from the file, by its own rules.
    const Result<QString> fetched = co_await transfer.fetch(source, destination, std::nullopt, token);
    if (token.isCancelled()) {
        co_return cancelled;
    }
    // Turned from an error into a verdict, so that install() deletes the file and reports a
    // mismatch instead of a failed download.
    if (fetched.isError() && fetched.error().is(UpdateError::packageMismatch)) {
        co_return false; // longer than the signed size
    }
    if (!fetched.hasValue()) {
        co_return fetched.failure<bool>();
    }

    setMessage(Message::verifying());
    // WORKAROUND(gcc12): see install().
    QCoro::Task<Result<bool>> verification =
        PoolThread::run([destination, size = release.size, sha256 = CoreBridge::toQString(release.sha256),
                         token] { return matches(destination, size, sha256, token); });
    co_return co_await std::move(verification);
}

QFuture<bool> UpdateService::openPackage(const QString& path) {
    // An opener that drops the request unanswered (it went away) counts as no installer.
    const auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answer = promise->future().onCanceled([] { return false; });
    promise->start();
    opener_.open(QFile::encodeName(path).toStdString(), [promise](bool opened) {
        promise->addResult(opened);
        promise->finish();
    });
    return answer;
}

void UpdateService::endInstallation() {
    // Progress is cleared first, so that whoever reacts to busyChanged no longer sees a fraction.
    setProgress(std::nullopt);
    setBusy(false);
}

// Compares the size before hashing, so a truncated file is turned down at the cost of one stat
// call. A file that cannot be examined, or a digest that fails, is an error and not false.
Result<bool> UpdateService::matches(const QString& file, std::int64_t size, const QString& sha256,
                                    const CancellationToken& token) {
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0) {
        return Error::fromErrno(errno);
    }
    if (static_cast<std::int64_t>(info.st_size) != size) {
        return false;
    }
    const Result<QString> digest = FileDigest::compute(DigestAlgorithm::sha256, file, token, hashChunkBytes);
    if (!digest.hasValue()) {
        return digest.failure<bool>();
    }
    // An exact text comparison in which letter case counts, hence the lowercase that callers must
    // pass.
    return digest.value() == sha256;
}

QString UpdateService::availableVersion() const {
    return available_ ? CoreBridge::toQString(available_->version) : QString();
}

QString UpdateService::availableNotes() const {
    return available_ && available_->notes ? CoreBridge::toQString(*available_->notes) : QString();
}

QVariant UpdateService::progressValue() const {
    // An invalid QVariant is what QML sees as undefined, which keeps "no installation" apart from
    // 0.0.
    return progress_ ? QVariant(*progress_) : QVariant();
}

void UpdateService::setAvailable(std::optional<ReleaseInfo> release) {
    // Finding the same release again emits nothing, so bindings are not re-evaluated at every
    // check.
    if (available_ != release) {
        available_ = std::move(release);
        emit availableChanged();
    }
}

// Every message is set anew, also when its text is the same, so that a repeated outcome is seen.
void UpdateService::setMessage(const QString& text) {
    message_ = text;
    emit messageChanged();
}

void UpdateService::setProgress(std::optional<double> fraction) {
    // An empty value and 0.0 compare as different, so the start of an installation is signalled
    // even before the first byte.
    if (progress_ != fraction) {
        progress_ = fraction;
        emit progressChanged();
    }
}

void UpdateService::setBusy(bool value) {
    if (busy_ != value) {
        busy_ = value;
        emit busyChanged();
    }
}

} // namespace quillvoce
