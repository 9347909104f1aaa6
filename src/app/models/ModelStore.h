#pragma once

#include "app/models/ModelCatalog.h"
#include "app/models/ModelDownload.h"
#include "app/models/WhisperModel.h"
#include "app/runtime/Result.h"
#include "app/runtime/TaskHandle.h"
#include "app/settings/DefaultsDatabase.h"

#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <set>

namespace quillvoce {

// The speech model files on disk: which models are installed, which one dictation uses, the one
// download that may be running, and the last failure to show. Main thread only.
//
// Models live in the models directory under their file names, and count as installed when their size is
// exact (their digest is checked once, when they arrive). Installing downloads into a hidden staging
// file, verifies it and renames it into place; a complete legacy download is adopted instead. Each
// dictation gets its own hard link to the selected model, so removing or replacing the model meanwhile
// does not disturb it.
class ModelStore : public QObject {
    Q_OBJECT
    // Raw values ("base", "small", "turbo"); empty texts for none.
    Q_PROPERTY(QString selected READ selectedRawValue NOTIFY selectedChanged)
    Q_PROPERTY(QStringList installed READ installedRawValues NOTIFY installedChanged)
    Q_PROPERTY(QString downloading READ downloadingRawValue NOTIFY downloadingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

  public:
    // The defaults keys of the selection and of the one-time switch to the largest model.
    static inline const QString selectedModelKey = QStringLiteral("whisperSelectedModel");
    static inline const QString defaultModelIsXLKey = QStringLiteral("defaultModelIsXL");
    // The model repository's base address, for mirrors and tests; models are fetched from it + file name.
    static inline const QString repositoryKey = QStringLiteral("modelRepositoryURL");
    static inline const QString builtInRepository =
        QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/");

    // $XDG_DATA_HOME/Quillvoce/Models.
    static QString defaultDirectory();

    // Finds the installed models (by size only) and settles the selection. `catalog`, `tls` (the
    // trusted certificate authorities) and `download` (what runs an install) are for tests; the program
    // keeps the defaults. The system's TLS set-up is only loaded when a download starts.
    ModelStore(std::optional<QString> directory, DefaultsDatabase& defaults,
               ModelCatalog catalog = ModelCatalog::standard(),
               std::optional<QSslConfiguration> tls = std::nullopt,
               ModelDownload::Work download = ModelDownload::run, QObject* parent = nullptr);

    std::optional<WhisperModel> selected() const { return selected_; }
    const std::set<WhisperModel>& installed() const { return installed_; }
    std::optional<WhisperModel> downloading() const { return downloading_; }
    // 0.0 to 1.0 in whole-percent steps; 0 when no download runs.
    double progress() const { return progress_; }
    // Empty when there is nothing to show.
    QString errorMessage() const { return errorMessage_; }
    const QString& directory() const { return directory_; }

    // Looks again at the models directory and the saved selection, which another process (the models
    // command, another instance) may have changed since: the installed set follows the files, and the
    // saved selection is taken when it is installed; otherwise the selection falls back as at start-up.
    // A usable saved selection is never written over. Costs a few file-system lookups.
    void refresh();

    // Makes an installed, intact model the selection; does nothing for any other.
    void select(WhisperModel model);

    // The model's file, only while it is installed and still has its exact size.
    std::optional<QString> url(WhisperModel model) const;

    // The repository address the model is downloaded from.
    QUrl downloadAddress(WhisperModel model) const;

    // A hard link to the selected model inside `directory` (a copy where linking is impossible), for one
    // dictation. ModelStoreError::missingModel when nothing usable is selected. Blocking while copying.
    Result<QString> snapshot(const QString& directory) const;

    // Starts downloading the model and returns at once. Nothing happens when it is installed already or
    // another download runs (one at a time, no queue).
    void install(WhisperModel model);

    // Deletes an installed model's file; the selection falls back when it was selected.
    void uninstall(WhisperModel model);

    // Stops the running download; it leaves nothing behind and shows no message.
    void cancelDownload();

  signals:
    void selectedChanged();
    void installedChanged();
    void downloadingChanged();
    void progressChanged();
    void errorMessageChanged();
    // A download task (the current one, or one cancelled before) has ended and cleaned up after itself.
    void downloadEnded();

  private:
    QString selectedRawValue() const;
    QStringList installedRawValues() const;
    QString downloadingRawValue() const;

    QString pathOf(WhisperModel model) const;
    std::set<WhisperModel> modelsOnDisk() const;
    void removeRetiredModels();
    // The models folder is a symbolic link: models are used through it, never written or deleted there.
    bool isLinkedFolder() const;
    void chooseFallback();
    void finishDownload(const QUuid& id, WhisperModel model, const Result<void>& result);

    void setSelected(std::optional<WhisperModel> model);
    void setDownloading(std::optional<WhisperModel> model);
    void setProgress(double value);
    void setErrorMessage(const QString& message);
    void saveSelection();

    std::optional<WhisperModel> selected_;
    std::set<WhisperModel> installed_;
    std::optional<WhisperModel> downloading_;
    double progress_ = 0.0;
    QString errorMessage_;
    QString directory_;
    DefaultsDatabase& defaults_;
    ModelCatalog catalog_;
    std::optional<QSslConfiguration> tls_;
    ModelDownload::Work download_;
    std::optional<QUuid> downloadID_;
    TaskHandle<void> downloadTask_;
};

} // namespace quillvoce
