#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

namespace quillvoce {

class ModelStore;
class PreferencesStore;
class SessionCoordinator;
class SetupLiveState;
class UpdateService;
class WhisperCLIEngine;

// What the settings window (SetupView.qml) derives from the services it shows, and the actions of its
// controls. It keeps nothing of its own: every value is computed from the services when asked, and its
// signals follow theirs. Main thread only.
class SetupViewModel : public QObject {
    Q_OBJECT
    // The dictation key as its texts name it.
    Q_PROPERTY(QString keyName READ keyName NOTIFY keyChanged)
    Q_PROPERTY(QString instruction READ instruction NOTIFY keyChanged)
    Q_PROPERTY(QString keyInstruction READ keyInstruction NOTIFY keyChanged)
    Q_PROPERTY(QString fnConflictNotice READ fnConflictNotice NOTIFY keyChanged)
    // The lines of sway's configuration that bind the chosen key, one per line.
    Q_PROPERTY(QString desktopBindings READ desktopBindings NOTIFY keyChanged)
    // Empty when a test can start.
    Q_PROPERTY(QString testBlocker READ testBlocker NOTIFY testChanged)
    Q_PROPERTY(QString testStatusText READ testStatusText NOTIFY testChanged)
    Q_PROPERTY(QString testButtonTitle READ testButtonTitle NOTIFY testChanged)
    Q_PROPERTY(bool testButtonEnabled READ testButtonEnabled NOTIFY testChanged)
    // Per model of the catalogue: value (raw), name, detail, timing (empty when unmeasured).
    Q_PROPERTY(QVariantList modelRows READ modelRows NOTIFY modelRowsChanged)
    // What recognises on this computer; empty until the devices have been listed.
    Q_PROPERTY(QString recognitionDevice READ recognitionDevice NOTIFY recognitionDeviceChanged)
    Q_PROPERTY(QString dictionaryNote READ dictionaryNote NOTIFY dictionaryChanged)
    Q_PROPERTY(bool canAddWord READ canAddWord NOTIFY dictionaryChanged)
    Q_PROPERTY(QString styleSummary READ styleSummary NOTIFY styleChanged)
    Q_PROPERTY(QString styleExample READ styleExample NOTIFY styleChanged)
    // The pickers' options: value (raw) and text.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
    Q_PROPERTY(QVariantList dictationKeys READ dictationKeys CONSTANT)
    Q_PROPERTY(QVariantList fnModes READ fnModes CONSTANT)
    Q_PROPERTY(QVariantList sides READ sides CONSTANT)
    Q_PROPERTY(QVariantList styles READ styles CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    // The kept dictations, newest first: text, detail (the application and how long ago).
    Q_PROPERTY(QVariantList recentDictations READ recentDictations NOTIFY recentDictationsChanged)

  public:
    struct Services {
        PreferencesStore& prefs;
        WhisperCLIEngine& engine;
        ModelStore& models;
        SessionCoordinator& coordinator;
        UpdateService& updates;
        SetupLiveState& live;
    };

    // `onDone` runs when the user is done with the window.
    SetupViewModel(Services services, std::function<void()> onDone, QObject* parent = nullptr);

    QString keyName() const;
    QString instruction() const;
    QString keyInstruction() const;
    QString fnConflictNotice() const;
    QString desktopBindings() const;
    QString testBlocker() const;
    QString testStatusText() const;
    QString testButtonTitle() const;
    bool testButtonEnabled() const;
    QVariantList modelRows() const;
    QString recognitionDevice() const { return recognitionDevice_; }
    QString dictionaryNote() const;
    bool canAddWord() const;
    QString styleSummary() const;
    QString styleExample() const;
    static QVariantList languages();
    static QVariantList dictationKeys();
    static QVariantList fnModes();
    static QVariantList sides();
    static QVariantList styles();
    static QString appVersion();
    QVariantList recentDictations() const;

    Q_INVOKABLE void install(const QString& model);
    Q_INVOKABLE void select(const QString& model);
    Q_INVOKABLE void uninstall(const QString& model);
    Q_INVOKABLE void cancelDownload();
    // Starts or stops a test dictation.
    Q_INVOKABLE void toggleTest();
    // Whether the typed text gives at least one dictionary entry.
    Q_INVOKABLE bool parses(const QString& text) const;
    // Adds the entries typed into the entry line and closes it; nothing when it gives none.
    Q_INVOKABLE void addWords();
    Q_INVOKABLE void cancelAdding();
    // Removes the first entry equal to `word`.
    Q_INVOKABLE void deleteWord(const QString& word);
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void installUpdate();
    Q_INVOKABLE void openMicrophoneSettings();
    // Asks for access first; opens the desktop's accessibility settings only when that was not enough.
    Q_INVOKABLE void openAccessibilitySettings();
    Q_INVOKABLE void openKeyboardSettings();
    // Puts the desktop bindings on the clipboard.
    Q_INVOKABLE void copyDesktopBindings();
    Q_INVOKABLE void copyText(const QString& text);
    // Deletes the kept dictations.
    Q_INVOKABLE void clearRecentDictations();
    // The set-up counts as done, also without a model; then the window goes.
    Q_INVOKABLE void done();
    // A slider level as the window shows it.
    Q_INVOKABLE QString percentage(double level) const;

  signals:
    void keyChanged();
    void testChanged();
    void modelRowsChanged();
    void dictionaryChanged();
    void styleChanged();
    void recentDictationsChanged();
    void recognitionDeviceChanged();

  private:
    // Asks the engine again: the first time it lists the devices, and after a dictation it may have
    // fallen back to the processor.
    void followRecognitionDevice();

    PreferencesStore& prefs_;
    WhisperCLIEngine& engine_;
    ModelStore& models_;
    SessionCoordinator& coordinator_;
    UpdateService& updates_;
    SetupLiveState& live_;
    std::function<void()> onDone_;
    // What the list last showed: it is made anew only when this changes, so that reading the file again
    // every second leaves an unchanged list (and the pointer over it) alone.
    QVariantList recentShown_;
    QString recognitionDevice_;
};

} // namespace quillvoce
