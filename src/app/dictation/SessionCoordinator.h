#pragma once

#include "app/audio/AudioRecorder.h"
#include "app/dictation/InsertionTarget.h"
#include "app/dictation/OverlayPresenter.h"
#include "app/dictation/ResponseTimes.h"
#include "app/dictation/SegmentRecognition.h"
#include "app/dictation/TextInsertion.h"
#include "app/files/SessionDirectory.h"
#include "app/history/DictationHistory.h"
#include "app/models/ModelStore.h"
#include "app/models/WhisperModel.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/runtime/Clock.h"
#include "app/runtime/TaskHandle.h"
#include "app/runtime/Timer.h"
#include "app/runtime/TimerSource.h"
#include "app/settings/DefaultsDatabase.h"
#include "app/settings/PreferencesStore.h"
#include "app/settings/RecognitionLanguage.h"
#include "core/SessionMachine.h"
#include "core/WritingStyle.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Clipboard.h"
#include "platform/InputVolume.h"
#include "platform/SleepMonitor.h"
#include "platform/SystemBeep.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillvoce {

// Drives one dictation at a time from the shortcut to the delivered text and its outcome. Main thread
// only. Late results of a cancelled or superseded dictation are recognised by the session generation
// and dropped, so they never show or paste anything.
class SessionCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString phase READ phaseRawValue NOTIFY phaseChanged)
    Q_PROPERTY(QString lastTranscript READ lastTranscriptText NOTIFY lastTranscriptChanged)
    Q_PROPERTY(QString lastOutcome READ lastOutcomeText NOTIFY lastOutcomeChanged)
    Q_PROPERTY(QString testStatus READ testStatus NOTIFY testStatusChanged)
    Q_PROPERTY(QVariantMap responseTimes READ responseTimesMap NOTIFY responseTimesChanged)

  public:
    // The services a dictation uses. The coordinator owns the recorder, the insertion and the overlay;
    // the rest is shared with the application.
    struct Services {
        WhisperCLIEngine& engine;
        ModelStore& models;
        PreferencesStore& preferences;
        DefaultsDatabase& defaults;
        AccessibilityTrust& trust;
        SystemBeep& beep;
        Clipboard& clipboard;
        Clock& clock;
        TimerSource& timers;
        std::shared_ptr<InputVolume> inputVolume;
        std::unique_ptr<AudioRecorder> recorder;
        std::unique_ptr<TextInsertion> insertion;
        std::unique_ptr<OverlayPresenter> overlay;
        // Absent where the system cannot tell us about sleep.
        SleepMonitor* sleep = nullptr;
        // Where delivered transcripts are kept; absent, none are, and the last is known until quitting.
        DictationHistory* history = nullptr;
    };

    explicit SessionCoordinator(Services services, QObject* parent = nullptr);
    ~SessionCoordinator() override;

    // Why a start, stop or cancel was not carried out, as the user reads it; a remote caller (a key
    // binding of the desktop) has no overlay to show it.
    static inline const QString busySentence =
        QStringLiteral("Quillvoce is still busy with the last dictation. Try again in a moment.");
    static inline const QString pastingSentence =
        QStringLiteral("The transcript is being pasted and can no longer be cancelled.");
    static inline const QString nothingToPasteSentence =
        QStringLiteral("There is no transcript to paste yet.");

    // Starts a dictation when idle, stops a recording, refuses (with the system beep) otherwise. Answers
    // none when that was done, otherwise the refusal: a missing prerequisite's sentence, the reason the
    // recording could not start, or busySentence.
    std::optional<QString> toggle(bool test);
    // Starts a dictation held by a key when idle, or takes over a toggled recording. Answers a start's
    // refusal as toggle does; a hold during any other phase is ignored silently.
    std::optional<QString> holdStarted(bool test);
    void holdEnded();
    void holdInterrupted();
    // Cancels a dictation that can still be cancelled. Answers pastingSentence while the transcript is
    // being pasted, none otherwise (also when there is nothing to cancel).
    std::optional<QString> cancel();
    void copyLastTranscript();
    // Pastes the last transcript again into the focused field, as a dictation pastes it. Answers none when
    // that started, otherwise busySentence or nothingToPasteSentence.
    std::optional<QString> pasteLastTranscript();
    // Puts `text` on the user's clipboard, through the same clipboard the dictations use.
    void copyToClipboard(const QString& text);
    std::optional<double> averageResponseTime(WhisperModel model) const;

    SessionPhase phase() const { return phase_; }
    const SessionMachine& machine() const { return machine_; }
    const std::optional<QString>& lastTranscript() const { return lastTranscript_; }
    const std::optional<QString>& lastOutcome() const { return lastOutcome_; }
    const QString& testStatus() const { return testStatus_; }
    const QMap<QString, QList<double>>& responseTimes() const { return responseTimes_.times(); }
    OverlayPresenter& overlay() { return *overlay_; }
    // Where delivered transcripts are kept; none where they are not.
    DictationHistory* history() const { return history_; }

    // Called when an ordinary dictation cannot start for a missing prerequisite.
    std::function<void()> needsSetup = [] {};
    // Receives the text of a test dictation.
    std::function<void(const QString&)> onTestText;

  signals:
    void phaseChanged();
    void lastTranscriptChanged();
    void lastOutcomeChanged();
    void testStatusChanged();
    void responseTimesChanged();

  private:
    // What the transcription of one stopped recording needs, copied when it starts.
    struct Transcription {
        std::int64_t generation;
        std::optional<QString> note;
        RecordingResult recording;
        QString sessionDir;
        WhisperModel model;
        QString modelPath;
        RecognitionLanguage language;
        QStringList vocabulary;
        WritingStyle style;
    };

    // None when the recording runs, otherwise the message shown for the refusal.
    std::optional<QString> start(bool test);
    std::optional<QString> prerequisiteProblem(bool test);
    Result<void> prepareRecording();
    void startTimer();
    void cleanup();
    void stop(std::optional<QString> note);
    ResultTask<void> transcribe(Transcription job, CancellationToken token);
    QCoro::Task<void> deliver(QString text, std::int64_t generation, std::optional<QString> note,
                              CancellationToken token);
    // Inserts `text` into the focused field and shows the outcome; a new transcript (not one pasted again)
    // is kept in the history unless it went to a password field.
    QCoro::Task<void> insert(QString text, std::int64_t generation, std::optional<QString> note,
                             bool newTranscript, CancellationToken token);
    ResultTask<void> pasteAgain(QString text, std::int64_t generation, CancellationToken token);
    void keep(const QString& text, const QString& appName, DictationOutcome outcome);
    void finish(std::int64_t generation, OverlayModel::Phase phase, std::optional<double> autoHide,
                std::optional<QString> appName);

    void publishPhase();
    void setLastTranscript(const QString& text);
    void setLastOutcome(const QString& text);
    void setTestStatus(const QString& text);
    // The test dictation's status, or the ordinary one's outcome.
    void report(const QString& text);

    QString phaseRawValue() const;
    QString lastTranscriptText() const { return lastTranscript_.value_or(QString()); }
    QString lastOutcomeText() const { return lastOutcome_.value_or(QString()); }
    QVariantMap responseTimesMap() const { return responseTimes_.toVariantMap(); }

    SessionPhase phase_ = SessionPhase::idle;
    std::optional<QString> lastTranscript_;
    std::optional<QString> lastOutcome_;
    SessionMachine machine_;
    WhisperCLIEngine& engine_;
    ModelStore& models_;
    PreferencesStore& preferences_;
    DefaultsDatabase& defaults_;
    AccessibilityTrust& trust_;
    SystemBeep& beep_;
    Clipboard& clipboard_;
    Clock& clock_;
    TimerSource& timers_;
    std::shared_ptr<InputVolume> inputVolume_;
    SleepMonitor* sleep_;
    DictationHistory* history_;
    std::optional<std::pair<WhisperModel, QString>> sessionModel_;
    ResponseTimes responseTimes_;
    QString testStatus_;
    RecognitionLanguage sessionLanguage_ = RecognitionLanguage::automatic;
    QStringList sessionVocabulary_;
    WritingStyle sessionStyle_ = WritingStyle::formal;
    bool testing_ = false;
    std::optional<QString> testLoudness_;
    std::optional<std::int64_t> heldGeneration_;
    // Why the recording ended before the user stopped it, when its file could take no more.
    std::optional<QString> cutShort_;
    std::unique_ptr<AudioRecorder> recorder_;
    std::unique_ptr<TextInsertion> insertion_;
    std::unique_ptr<OverlayPresenter> overlay_;
    std::optional<InsertionTarget> target_;
    std::optional<SessionDirectory> sessionDir_;
    // What was said before the speaker's last pause, recognised while the recording goes on.
    std::unique_ptr<SegmentRecognition> segments_;
    double startedAt_ = 0;
    std::unique_ptr<Timer> uiTimer_;
    TaskHandle<void> task_;
};

} // namespace quillvoce
