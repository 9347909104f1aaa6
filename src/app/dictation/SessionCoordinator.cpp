/*
 * Runs a dictation from the key press to the pasted text. start() checks the prerequisites,
 * prepares a folder and starts the recorder; stop() takes the recording and starts transcribe(),
 * which hands its text to deliver() and insert(), and finish() shows the outcome and clears up.
 * Events go to machine_, and publishPhase() copies its phase into phase_, which the guards here
 * read, so the copy must follow each event. Work that waits carries the generation it began with
 * and drops its result once that is no longer current. cancel() ends a dictation early with the
 * same clearing up.
 */
#include "app/dictation/SessionCoordinator.h"

#include "app/audio/MicrophoneVolume.h"
#include "app/files/AppPaths.h"
#include "app/models/ModelStoreError.h"
#include "app/recognition/TranscriptionError.h"
#include "app/runtime/CoreBridge.h"
#include "core/SpeechGate.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace quillvoce {

namespace {

using Phase = OverlayModel::Phase;

// The card's time is capped at 300 while the fallback stop waits until 301, so at 300.4 the card
// reads 300 and the recording still runs.
constexpr double elapsedLimit = 300.0;
constexpr double fallbackStopSeconds = 301.0;
constexpr double tickSeconds = 0.1;
constexpr double startErrorSeconds = 3.0;
constexpr double outcomeSeconds = 2.5;
constexpr double insertedSeconds = 3.0;
constexpr double cancelledSeconds = 0.9;
constexpr double copiedSeconds = 1.2;
// A saved level of 0.80 and a current one of 0.803 count as equal; 0.81 does not.
constexpr double volumeTolerance = 0.005;

const QString sleepNote = QStringLiteral("Recording stopped when the computer went to sleep");

// "-23" for -23.4 and "-24" for -23.5: halves away from zero, with an ASCII hyphen-minus.
QString loudnessLine(double loudestDBFS) {
    return QStringLiteral("Loudest input: %1 dBFS (speech usually reads \u221230 to \u221212).")
        .arg(std::lround(loudestDBFS));
}

} // namespace

SessionCoordinator::SessionCoordinator(Services services, QObject* parent)
    : QObject(parent), engine_(services.engine), models_(services.models), preferences_(services.preferences),
      defaults_(services.defaults), trust_(services.trust), beep_(services.beep),
      clipboard_(services.clipboard), clock_(services.clock), timers_(services.timers),
      inputVolume_(std::move(services.inputVolume)), sleep_(services.sleep), history_(services.history),
      responseTimes_(defaults_), recorder_(std::move(services.recorder)),
      insertion_(std::move(services.insertion)), overlay_(std::move(services.overlay)) {
    connect(&responseTimes_, &ResponseTimes::changed, this, &SessionCoordinator::responseTimesChanged);
    // The callbacks below are owned by objects this coordinator owns, so they never outlive it.
    recorder_->onLevel = [this](float level) { overlay_->model().setLevel(level); };
    recorder_->onAutoStop = [this](const QString& note) { stop(note); };
    recorder_->onSegmentEnd = [this](std::int64_t endFrame) {
        // The phase leaves recording before stop() calls the recorder, so an end reported during
        // that call is dropped here and reaches the segments through SegmentRecognition::finish(),
        // which reads the result's list.
        if (phase_ == SessionPhase::recording && segments_) {
            segments_->segmentEnded(endFrame);
        }
    };

    OverlayModel& model = overlay_->model();
    model.onCopy = [this] {
        copyLastTranscript();
        overlay_->show(Phase::success(QStringLiteral("Copied to clipboard")), std::nullopt, copiedSeconds);
    };
    model.onStop = [this] { stop(std::nullopt); };
    model.onDismiss = [this] { overlay_->hide(0); };

    if (sleep_) {
        sleep_->onWillSleep = [this] { stop(sleepNote); };
    }
    // The last transcript outlives a restart where it was kept.
    if (const std::optional<DictationRecord> newest = history_ ? history_->newest() : std::nullopt) {
        lastTranscript_ = QString::fromStdString(newest->text);
    }
}

SessionCoordinator::~SessionCoordinator() {
    // A dictation still under way ends with its owner: its recording and files go too.
    task_.cancel();
    if (phase_ == SessionPhase::starting || phase_ == SessionPhase::recording) {
        (void)recorder_->stop();
    }
    cleanup();
    if (sleep_) {
        sleep_->onWillSleep = nullptr;
        sleep_->releaseSleep();
    }
}

// Answers nothing when a recording was stopped or started, otherwise the sentence that says why
// not. While a dictation is being transcribed or pasted, the press changes nothing but beeps.
std::optional<QString> SessionCoordinator::toggle(bool test) {
    if (phase_ == SessionPhase::recording) {
        stop(std::nullopt);
        return std::nullopt;
    }
    if (phase_ == SessionPhase::idle) {
        return start(test);
    }
    beep_.beep();
    return busySentence;
}

std::optional<QString> SessionCoordinator::holdStarted(bool test) {
    std::optional<QString> refusal;
    if (phase_ == SessionPhase::idle) {
        refusal = start(test);
    }
    // A hold that begins during a toggled recording takes it over: releasing the key stops it.
    if (phase_ == SessionPhase::recording) {
        // start() has finished by now, so the phase tells whether it succeeded. After a refusal
        // nothing is stored and the key's release does nothing.
        heldGeneration_ = machine_.generation();
    }
    return refusal;
}

void SessionCoordinator::holdEnded() {
    if (!heldGeneration_) {
        return;
    }
    // Taken and cleared at once, so a second release finds nothing. The generation tells this
    // recording from a later one: a hold that stored 4 leaves recording 5 alone. The phase check
    // covers a recording that has been stopped in the meantime.
    const std::int64_t held = *std::exchange(heldGeneration_, std::nullopt);
    if (machine_.isCurrent(held) && phase_ == SessionPhase::recording) {
        stop(std::nullopt);
    }
}

// Like holdEnded(), with the same guards, but the recording is thrown away instead of transcribed.
void SessionCoordinator::holdInterrupted() {
    if (!heldGeneration_) {
        return;
    }
    const std::int64_t held = *std::exchange(heldGeneration_, std::nullopt);
    if (machine_.isCurrent(held) && phase_ == SessionPhase::recording) {
        cancel();
    }
}

// Names the first obstacle in this order and leaves the rest for the next attempt. A test needs no
// Accessibility permission, since its text goes to onTestText and not into another application.
std::optional<QString> SessionCoordinator::prerequisiteProblem(bool test) {
    if (!test && !trust_.isTrusted()) {
        return QStringLiteral("Allow Accessibility to dictate in other apps.");
    }
    if (!recorder_->isMicrophoneAuthorized()) {
        return QStringLiteral("Allow microphone access in Settings.");
    }
    if (!models_.selected()) {
        return Error(ModelStoreError::missingModel).description;
    }
    if (!engine_.isExecutable()) {
        return Error(TranscriptionError::helperMissing).description;
    }
    return std::nullopt;
}

std::optional<QString> SessionCoordinator::start(bool test) {
    // The models command (or another instance) may have installed, selected or removed a model since.
    models_.refresh();
    if (const auto problem = prerequisiteProblem(test)) {
        overlay_->show(Phase::message(*problem, true), std::nullopt, startErrorSeconds);
        if (test) {
            setTestStatus(*problem);
        } else {
            setLastOutcome(*problem);
            needsSetup();
        }
        return problem;
    }

    if (machine_.handle(SessionEvent::toggle) != SessionMachine::Action::startRecording) {
        return busySentence;
    }
    publishPhase();

    // Later changes of the preferences apply from the next dictation on.
    sessionLanguage_ = preferences_.recognitionLanguage();
    sessionVocabulary_ = preferences_.dictionary();
    sessionStyle_ = preferences_.style();
    testing_ = test;
    // Captured before the card is shown. Its window frame places the card; a test has no target,
    // so the card is shown without a frame.
    target_ = !test && trust_.isTrusted() ? insertion_->captureTarget() : std::nullopt;

    const Result<void> prepared = prepareRecording();
    if (!prepared.hasValue()) {
        const QString message = prepared.isError() ? prepared.error().description : QString();
        // Before cleanup(), which clears testing_ and would send a test's message to the last
        // outcome.
        report(message);
        machine_.handle(SessionEvent::recordingFailed);
        publishPhase();
        cleanup();
        overlay_->show(Phase::message(message, true), std::nullopt, startErrorSeconds);
        return message;
    }

    machine_.handle(SessionEvent::recordingStarted);
    publishPhase();
    if (testing_) {
        setTestStatus(QStringLiteral("Listening\u2026"));
    }
    startedAt_ = clock_.uptime();
    overlay_->show(Phase::recording(), target_ ? target_->windowFrame : std::nullopt, std::nullopt);
    startTimer();
    // Held after the recorder has started, so a failed start has nothing to release; stop(),
    // cancel() and the destructor release it.
    if (sleep_) {
        sleep_->holdSleep();
    }
    return std::nullopt;
}

// Each piece goes into its member as soon as it exists, so that after a failure halfway start()
// can call cleanup() and the folder is removed.
Result<void> SessionCoordinator::prepareRecording() {
    Result<SessionDirectory> dir = AppPaths::newSessionDir();
    if (!dir.hasValue()) {
        return dir.failure<void>();
    }
    sessionDir_ = std::move(dir).value();

    const std::optional<WhisperModel> model = models_.selected();
    if (!model) {
        return ModelStoreError::missingModel;
    }
    const Result<QString> snapshot = models_.snapshot(sessionDir_->path());
    if (!snapshot.hasValue()) {
        return snapshot.failure<void>();
    }
    sessionModel_ = std::make_pair(*model, snapshot.value());
    const QString recording = QDir(sessionDir_->path()).filePath(QStringLiteral("audio.wav"));
    segments_ = std::make_unique<SegmentRecognition>(engine_, sessionDir_->path(), recording,
                                                     snapshot.value(), sessionLanguage_, sessionVocabulary_);

    // Puts the microphone back to the level the user saved for it; a refusal is not worth a failed start.
    if (const auto volume = MicrophoneVolume::current(inputVolume_)) {
        if (const auto saved = volume->savedLevel(defaults_);
            saved && std::abs(static_cast<double>(volume->level()) - *saved) > volumeTolerance) {
            volume->setLevel(*saved);
        }
    }

    // Last, so that a failure of an earlier step leaves no recording running.
    return recorder_->start(recording);
}

void SessionCoordinator::startTimer() {
    uiTimer_ = timers_.repeating([this] {
        // Measured from the clock rather than by counting ticks, so late or missed ticks do not
        // slow the time shown.
        const double elapsed = clock_.uptime() - startedAt_;
        overlay_->model().setElapsed(std::min(elapsed, elapsedLimit));
        if (elapsed >= fallbackStopSeconds) {
            stop(std::nullopt);
        }
    });
    uiTimer_->start(tickSeconds);
}

// Answers a sentence while text is being pasted, which can no longer be cancelled. With nothing to
// cancel it answers nothing, as after a successful cancel.
std::optional<QString> SessionCoordinator::cancel() {
    if (!machine_.isCancellable()) {
        return phase_ == SessionPhase::inserting ? std::optional(pastingSentence) : std::nullopt;
    }
    // Read now, since publishPhase() overwrites phase_. During a transcription the recorder has
    // already been stopped.
    const bool wasRecording = phase_ == SessionPhase::starting || phase_ == SessionPhase::recording;
    machine_.handle(SessionEvent::cancel);
    publishPhase();

    if (wasRecording) {
        (void)recorder_->stop();
    }
    if (sleep_) {
        sleep_->releaseSleep();
    }
    uiTimer_.reset();
    // transcribe() and insert() look at the token after each wait and return without calling
    // finish(), so "Cancelled" stays the last word.
    task_.cancel();

    report(QStringLiteral("Cancelled."));
    cleanup();
    overlay_->show(Phase::message(QStringLiteral("Cancelled"), false), std::nullopt, cancelledSeconds);
    return std::nullopt;
}

// Clears what belongs to one dictation, and may run when little or nothing was set up. Results
// that depend on testing_, testLoudness_ or cutShort_ have to be reported first. The last
// transcript and outcome are kept.
void SessionCoordinator::cleanup() {
    // Before the folder goes: a segment still being recognised is cancelled with it.
    segments_.reset();
    if (sessionDir_) {
        sessionDir_->remove();
    }
    testing_ = false;
    testLoudness_.reset();
    heldGeneration_.reset();
    cutShort_.reset();
    sessionModel_.reset();
    sessionDir_.reset();
    target_.reset();
}

// The toggle, the key's release, the card's button, the recorder, the sleep notice and the timer
// can all end a recording here. The first moves the phase on and later ones return at the guard,
// so the note that is kept is the first one's.
void SessionCoordinator::stop(std::optional<QString> note) {
    if (phase_ != SessionPhase::recording) {
        return;
    }
    if (machine_.handle(SessionEvent::stopped) != SessionMachine::Action::stopRecording) {
        return;
    }
    publishPhase();
    uiTimer_.reset();
    const std::int64_t generation = machine_.generation();

    const std::optional<RecordingResult> recording = recorder_->stop();
    if (sleep_) {
        sleep_->releaseSleep();
    }
    if (!recording || !sessionDir_ || !sessionModel_) {
        finish(generation, Phase::message(QStringLiteral("Recording failed"), true), outcomeSeconds,
               std::nullopt);
        return;
    }
    // Stored before the speech check, whose finish() adds it to the message.
    cutShort_ = recording->cutShort;
    if (testing_) {
        testLoudness_ = loudnessLine(recording->loudestDBFS);
    }
    if (!SpeechGate::hasSpeech(recording->speechSeconds)) {
        finish(
            generation,
            Phase::message(
                QStringLiteral("No speech detected. Speak closer to the microphone and try again."), false),
            outcomeSeconds, std::nullopt);
        return;
    }
    if (testing_) {
        setTestStatus(QStringLiteral("Transcribing\u2026"));
    }
    overlay_->show(Phase::transcribing(), std::nullopt, std::nullopt);

    // Copies of what transcribe() needs: cleanup() can clear the members while it is waiting.
    Transcription job{generation,           note,
                      *recording,           sessionDir_->path(),
                      sessionModel_->first, sessionModel_->second,
                      sessionLanguage_,     sessionVocabulary_,
                      sessionStyle_};
    task_.start([this, job = std::move(job)](CancellationToken token) { return transcribe(job, token); },
                [](const Result<void>&) {});
}

// Runs on the main thread between its waits. After every wait the token is checked first: it is also
// cancelled when the coordinator goes away.
ResultTask<void> SessionCoordinator::transcribe(Transcription job, CancellationToken token) {
    const double startedAt = clock_.uptime();
    // A dictation with a pause after enough speech was partly recognised while it went on; one without
    // (most short ones) is recognised whole, now.
    const bool segmented = !job.recording.segmentEnds.empty() && segments_;
    // Not a conditional expression: GCC 12 miscompiles co_await in one.
    Result<QString> text = cancelled;
    if (segmented) {
        text = co_await segments_->finish(job.recording, token);
    } else {
        text = co_await engine_.transcribe(job.recording.path, job.sessionDir, job.modelPath, job.language,
                                           job.vocabulary, token);
    }
    if (token.isCancelled() || text.isCancelled()) {
        co_return cancelled;
    }
    if (text.isError()) {
        if (machine_.isCurrent(job.generation)) {
            finish(job.generation, Phase::message(text.error().description, true), outcomeSeconds,
                   std::nullopt);
        }
        co_return Result<void>();
    }

    const QString result = CoreBridge::styled(job.style, text.value(), job.vocabulary);
    if (!machine_.isCurrent(job.generation)) {
        co_return Result<void>();
    }
    // Segmented runs are left out because their wait covers just the rest of the recording. A
    // 3-second clip begun at 120.0 and answered at 121.5 records 1.5; a 10-second one records
    // nothing.
    if (!result.isEmpty() && !segmented && ResponseTimes::isShortClip(job.recording.seconds)) {
        responseTimes_.record(job.model, clock_.uptime() - startedAt);
    }
    co_await deliver(result, job.generation, job.note, token);
    co_return Result<void>();
}

// An empty text ends as a message and leaves the last transcript alone. A test replaces the last
// transcript too, but its text goes to the callback and not to insert(), so it is not added to the
// history.
QCoro::Task<void> SessionCoordinator::deliver(QString text, std::int64_t generation,
                                              std::optional<QString> note, CancellationToken token) {
    if (text.isEmpty()) {
        finish(generation, Phase::message(QStringLiteral("No words recognized. Try again."), false),
               outcomeSeconds, std::nullopt);
        co_return;
    }
    // Set before the paste is tried, so a failed paste still leaves the text to copy.
    setLastTranscript(text);
    machine_.handle(SessionEvent::transcribed);
    publishPhase();

    if (testing_) {
        if (onTestText) {
            onTestText(text);
        }
        finish(generation, Phase::success(QStringLiteral("Transcription complete.")), outcomeSeconds,
               std::nullopt);
        co_return;
    }
    co_await insert(text, generation, note, true, token);
}

// Pastes a new transcript or, with newTranscript false, an old one again, which then adds no
// second entry to the history.
QCoro::Task<void> SessionCoordinator::insert(QString text, std::int64_t generation,
                                             std::optional<QString> note, bool newTranscript,
                                             CancellationToken token) {
    // Kept once the outcome is on the card, so that writing it down never holds the card up.
    const auto remember = [&](const QString& appName, DictationOutcome outcome) {
        if (newTranscript) {
            keep(text, appName, outcome);
        }
    };
    // Asked again, since the permission can have been withdrawn since the start and
    // pasteLastTranscript() does not ask.
    if (!trust_.isTrusted()) {
        finish(generation,
               Phase::recovery(QStringLiteral("Allow Accessibility in Settings so Quillvoce can paste.")),
               std::nullopt, std::nullopt);
        remember(QString(), DictationOutcome::notPasted);
        co_return;
    }

    const TextInsertion::Result delivered = co_await insertion_->insert(text, token);
    // The token comes first: after a cancel by the destructor, machine_ must not be read.
    if (token.isCancelled() || !machine_.isCurrent(generation)) {
        co_return;
    }
    const QString& name = delivered.appName;
    // With the name Editor and the note "Disk full" the card reads "Pasted in Editor · Disk full";
    // without a note it ends at the name.
    const QString suffix = note ? QStringLiteral(" \u00b7 ") + *note : QString();
    switch (delivered.outcome) {
    case TextInsertion::Outcome::inserted:
        finish(generation, Phase::recovery(QStringLiteral("Inserted in ") + name + suffix), insertedSeconds,
               name);
        remember(name, DictationOutcome::inserted);
        break;
    case TextInsertion::Outcome::pasted:
        finish(generation, Phase::recovery(QStringLiteral("Pasted in ") + name + suffix), outcomeSeconds,
               name);
        remember(name, DictationOutcome::pasted);
        break;
    // No time to hide is given for outcomes that left the text unpasted, so the card stays for the
    // user to copy from.
    case TextInsertion::Outcome::failed:
        finish(generation,
               Phase::recovery(QStringLiteral("No text field to paste into. Copy your transcript instead.")),
               std::nullopt, std::nullopt);
        remember(QString(), DictationOutcome::notPasted);
        break;
    case TextInsertion::Outcome::keysRefused:
        finish(generation,
               Phase::recovery(
                   QStringLiteral("Allow Quillvoce to control the keyboard when your desktop asks, so "
                                  "it can paste. Copy your transcript instead.")),
               std::nullopt, std::nullopt);
        remember(QString(), DictationOutcome::notPasted);
        break;
    case TextInsertion::Outcome::secureInput:
        // What was said into a password field is never written down.
        finish(generation,
               Phase::recovery(QStringLiteral("Password field detected. Copy your transcript if needed.")),
               std::nullopt, name);
        break;
    }
}

// Ends a dictation or a repeated paste. The order matters: the machine gets its event, the outcome
// is written while testing_ and the loudness are still set, cleanup() clears them, and the card
// comes last. A stale generation changes nothing, so it cannot disturb a newer dictation.
void SessionCoordinator::finish(std::int64_t generation, OverlayModel::Phase phase,
                                std::optional<double> autoHide, std::optional<QString> appName) {
    if (!machine_.isCurrent(generation)) {
        return;
    }
    // A recording the disk cut short says so in every outcome, not only after a paste (whose text has
    // the note already), so that a failure that follows from it is not a mystery.
    const QString cutSuffix = cutShort_ ? QStringLiteral(" \u00b7 ") + *cutShort_ : QString();
    // If cutShort_ is "Disk full", an empty text gives "No words recognized. Try again. · Disk
    // full", while "Pasted in Editor · Disk full" is left as it is.
    if (cutShort_ && phase.carriesText() && !phase.text().endsWith(cutSuffix)) {
        phase = phase.withText(phase.text() + cutSuffix);
    }
    // A phase still at transcribing means nothing was pasted, so silence and empty texts end with
    // the failed event as errors do. In other phases no event is fed.
    if (machine_.phase() == SessionPhase::inserting) {
        machine_.handle(SessionEvent::inserted);
    } else if (machine_.phase() == SessionPhase::transcribing) {
        machine_.handle(SessionEvent::failed);
    }
    publishPhase();

    if (phase.carriesText()) {
        if (testing_) {
            // A test's status also gets the loudness, as in "Loudest input: -41 dBFS", which the
            // card does not show.
            setTestStatus(testLoudness_ ? phase.text() + QLatin1Char(' ') + *testLoudness_ : phase.text());
        } else {
            setLastOutcome(appName ? *appName + QStringLiteral(" \u00b7 ") + phase.text() : phase.text());
        }
    }
    cleanup();
    overlay_->show(phase, std::nullopt, autoHide);
}

void SessionCoordinator::copyLastTranscript() {
    if (lastTranscript_) {
        copyToClipboard(*lastTranscript_);
    }
}

// Nothing returned means the paste has been started, not that it worked: its outcome appears on
// the card later. Both refusals beep and return their sentence.
std::optional<QString> SessionCoordinator::pasteLastTranscript() {
    if (phase_ != SessionPhase::idle) {
        beep_.beep();
        return busySentence;
    }
    if (!lastTranscript_) {
        beep_.beep();
        return nothingToPasteSentence;
    }
    machine_.handle(SessionEvent::pasteAgain);
    publishPhase();
    const std::int64_t generation = machine_.generation();
    // The text is copied, so a change of the last transcript during the wait does not alter what
    // is pasted.
    task_.start([this, text = *lastTranscript_,
                 generation](CancellationToken token) { return pasteAgain(text, generation, token); },
                [](const Result<void>&) {});
    return std::nullopt;
}

ResultTask<void> SessionCoordinator::pasteAgain(QString text, std::int64_t generation,
                                                CancellationToken token) {
    co_await insert(text, generation, std::nullopt, false, token);
    co_return Result<void>();
}

void SessionCoordinator::keep(const QString& text, const QString& appName, DictationOutcome outcome) {
    // Without a history nothing is kept and the dictation goes on as usual.
    if (history_) {
        history_->add(text.toStdString(), appName.toStdString(), outcome);
    }
}

void SessionCoordinator::copyToClipboard(const QString& text) {
    clipboard_.writeText(text.toStdString());
}

std::optional<double> SessionCoordinator::averageResponseTime(WhisperModel model) const {
    return responseTimes_.average(model);
}

void SessionCoordinator::publishPhase() {
    // Observers hear every event fed to the machine, also when the phase stays the same.
    phase_ = machine_.phase();
    emit phaseChanged();
}

void SessionCoordinator::setLastTranscript(const QString& text) {
    lastTranscript_ = text;
    emit lastTranscriptChanged();
}

void SessionCoordinator::setLastOutcome(const QString& text) {
    lastOutcome_ = text;
    emit lastOutcomeChanged();
}

void SessionCoordinator::setTestStatus(const QString& text) {
    testStatus_ = text;
    emit testStatusChanged();
}

void SessionCoordinator::report(const QString& text) {
    if (testing_) {
        setTestStatus(text);
    } else {
        setLastOutcome(text);
    }
}

QString SessionCoordinator::phaseRawValue() const {
    return CoreBridge::rawText(phase_);
}

} // namespace quillvoce
