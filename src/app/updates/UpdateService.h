#pragma once

#include "app/runtime/CancellationSource.h"
#include "app/runtime/Clock.h"
#include "app/runtime/Result.h"
#include "app/runtime/ResultTask.h"
#include "app/settings/DefaultsDatabase.h"
#include "core/ReleaseInfo.h"
#include "platform/FileOpener.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillvoce {

// Finds out whether a newer release of Quillvoce is offered, and installs it on request: fetches the
// signed manifest from the web service, verifies it, compares the release's build with the running one,
// downloads the Debian package, checks its size and SHA-256 against the manifest and hands it to the
// desktop's package installer. It never installs anything itself. Main thread only.
//
// `busy` is the only gate: one check or installation at a time; a request that comes while busy is dropped
// without a word. Outcomes are told through `message`, never as errors. Destroying the service stops
// what runs (the transfer is aborted, the hashing stops within a chunk) and touches nothing afterwards.
class UpdateService : public QObject {
    Q_OBJECT
    // The version and notes of `available`; empty texts when no newer release is known.
    Q_PROPERTY(QString availableVersion READ availableVersion NOTIFY availableChanged)
    Q_PROPERTY(QString availableNotes READ availableNotes NOTIFY availableChanged)
    // Empty when there is nothing to show.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // 0.0 to 1.0 while an installation runs; undefined otherwise.
    Q_PROPERTY(QVariant progress READ progressValue NOTIFY progressChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

  public:
    // The Ed25519 key that verifies release manifests, in standard base64. Its private half signs
    // releases (tools/release) and never enters the repository.
    static constexpr std::string_view publicKeyText = "SchedHwamCv+fzZ/CQ6p+C25Tx8ewYK2a+9yeULds3c=";
    // publicKeyText decoded, on first use.
    static const std::vector<std::uint8_t>& publicKey();

    // Seconds a background check waits after the last answer of the web service.
    static constexpr double dueInterval = 43200.0;
    // The package is hashed this much at a time, never loaded whole.
    static constexpr std::size_t hashChunkBytes = 4'194'304;
    // A manifest is a few hundred bytes; an answer beyond this is not one.
    static constexpr qsizetype maxManifestBytes = 1'048'576;

    // $XDG_CACHE_HOME/com.local.quillvoce/Updates: emptied when an installation starts; the opened
    // package stays there.
    static QString downloadDirectory();

    // The web service's address comes from `defaults` ("serverURL") at each request. `clock` times the
    // background checks (one that goes on while the machine sleeps). `tls` (the trusted certificate
    // authorities) and `key` are for tests; the system's TLS set-up is loaded when a request starts.
    UpdateService(DefaultsDatabase& defaults, FileOpener& opener, const Clock& clock,
                  std::vector<std::uint8_t> key = publicKey(),
                  std::optional<QSslConfiguration> tls = std::nullopt, QObject* parent = nullptr);
    ~UpdateService() override;

    // The verified release newer than the running build, if one is known.
    const std::optional<ReleaseInfo>& available() const { return available_; }
    const QString& message() const { return message_; }
    std::optional<double> progress() const { return progress_; }
    bool busy() const { return busy_; }
    // The clock's time when the web service last answered a check (with any status).
    std::optional<double> lastCheck() const { return lastCheck_; }

    // A background check, unless the web service answered one less than dueInterval ago.
    QCoro::Task<> checkIfDue();
    // Fetches and evaluates the manifest. A user-initiated check reports every outcome; a background
    // check only a newer release and a manifest that fails verification.
    QCoro::Task<> check(bool userInitiated);
    // Downloads, verifies and opens the package of `available`; nothing without one.
    QCoro::Task<> install();

    // Whether the file has exactly `size` bytes and the SHA-256 `sha256` (lowercase hexadecimal). A file
    // of another size is not read. Blocking: run it off the main thread.
    static Result<bool> matches(const QString& file, std::int64_t size, const QString& sha256,
                                const CancellationToken& token);

  signals:
    void availableChanged();
    void messageChanged();
    void progressChanged();
    void busyChanged();

  private:
    QString availableVersion() const;
    QString availableNotes() const;
    QVariant progressValue() const;

    QSslConfiguration tls() const;
    void evaluate(int status, const std::optional<QByteArray>& body, bool userInitiated);
    // Steps of an installation up to the verdict on the downloaded package.
    ResultTask<bool> fetchPackage(ReleaseInfo release, QString destination, CancellationToken token);
    // Whether an application took the package.
    QFuture<bool> openPackage(const QString& path);
    void endInstallation();

    void setAvailable(std::optional<ReleaseInfo> release);
    void setMessage(const QString& text);
    void setProgress(std::optional<double> fraction);
    void setBusy(bool value);

    DefaultsDatabase& defaults_;
    FileOpener& opener_;
    const Clock& clock_;
    std::vector<std::uint8_t> key_;
    std::optional<QSslConfiguration> tls_;

    std::optional<ReleaseInfo> available_;
    QString message_;
    std::optional<double> progress_;
    bool busy_ = false;
    std::optional<double> lastCheck_;
    // Cancelled when the service goes away: the work it started ends without touching it.
    CancellationSource lifetime_;
};

} // namespace quillvoce
