/*
 * Runs whole dictations through the coordinator, from the first shortcut to the paste, and checks
 * what the user sees and what is left on disk. A test builds a Rig, starts with `toggle` or
 * `holdStarted`, feeds audio with `speak`, stops, and then waits on the event loop for the
 * recogniser's result. Time is set by hand and moves independently of the audio. The results are
 * read from the overlay and insertion fakes, the last outcome, the history and the session
 * directories. The later tests cover long recordings that are recognised in segments while they
 * still run.
 */
#include "app/dictation/SessionCoordinator.h"

#include "FakeDictationServices.h"
#include "FileSizeLimit.h"
#include "ManualTime.h"
#include "ProcessWatch.h"
#include "TestLoop.h"
#include "TestModels.h"
#include "WhisperStandIn.h"
#include "app/audio/AudioRecorder.h"
#include "app/audio/WavInfo.h"
#include "app/files/AppPaths.h"
#include "app/models/ModelStore.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/settings/DefaultsDatabase.h"
#include "app/settings/PreferencesStore.h"
#include "platform/fake/FakeAccessibilityTrust.h"
#include "platform/fake/FakeAudioInput.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeInputVolume.h"
#include "platform/fake/FakeSleepMonitor.h"
#include "platform/fake/FakeSystemBeep.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace quillvoce {
namespace {

using test::FakeInsertion;
using test::FakeOverlay;
using Phase = OverlayModel::Phase;
using Outcome = TextInsertion::Outcome;

// Called while Rig's members are initialised, so the model file is in place before the ModelStore
// is built. Without `installed` the directory exists but is empty, which gives the state of a user
// who has no model yet.
QString modelsDirectoryIn(const QTemporaryDir& dir, bool installed) {
    const QString models = dir.filePath(QStringLiteral("Models"));
    QDir().mkpath(models);
    if (installed) {
        test::TestModels::install(models, WhisperModel::base);
    }
    return models;
}

// A coordinator with its real engine (running a stand-in recogniser), real recorder (fed by the test),
// real model store and preferences, and fakes of the desktop, the overlay and the destination.
class Rig {
  public:
    // `recogniser` is a piece of shell script run in place of the real program; the text it writes
    // to "$out.txt" becomes the transcript. The exit code and the error output matter too, as the
    // failure cases show.
    explicit Rig(const QString& recogniser = QStringLiteral("printf 'Hello world.' > \"$out.txt\""),
                 bool modelInstalled = true)
        : standIn(recogniser),
          models(modelsDirectoryIn(dir, modelInstalled), defaults, test::TestModels::catalog()),
          engine(standIn.program(), 4, [this](const QString& line) { logLines.push_back(line); }) {
        // The temporary root is shared by all rigs. Leftovers of an earlier test would be counted
        // by `sessionDirectories` and break the checks that nothing stays behind.
        AppPaths::purgeTemp();
        // One microphone at half volume, which is also the default source. The test of the saved
        // volume relies on this level being different from the saved 0.8.
        volume->sources["mic"] = SourceVolume{"mic", 0.5f, true};
        volume->defaultName = "mic";
        auto overlayFake = std::make_unique<FakeOverlay>();
        auto insertionFake = std::make_unique<FakeInsertion>();
        // Taken before ownership moves to the coordinator. Both pointers are valid only as long as
        // it lives, so they must not be used after `coordinator.reset()`.
        overlay = overlayFake.get();
        insertion = insertionFake.get();
        // The same manual time fills two of the services, so one `advance` moves both together.
        // The recorder gets the shared fake input, through which `speak` delivers.
        coordinator = std::make_unique<SessionCoordinator>(
            SessionCoordinator::Services{engine, models, preferences, defaults, trust, bell, clipboard, time,
                                         time, volume, std::make_unique<AudioRecorder>(input),
                                         std::move(insertionFake), std::move(overlayFake), &sleep, &history});
    }

    // `seconds` of 16 kHz mono audio: a tone loud enough to count as speech, or silence.
    void speak(double seconds, float amplitude = 0.1f) {
        // Rounded, because a product such as seconds * 16000 can land just below a whole number
        // and would lose a frame when cut off. 1.5 s gives 24000 frames.
        const auto frames = static_cast<std::size_t>(std::llround(seconds * 16000));
        std::vector<float> samples(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            samples[i] =
                amplitude * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 16000));
        }
        // Delivered in pieces of 1600 frames, a tenth of a second each, so one second comes as ten
        // deliveries. The minimum keeps a shorter last piece within the samples. The manual clock
        // does not move here; elapsed time needs a separate `time.advance`.
        for (std::size_t at = 0; at < frames; at += 1600) {
            input->deliver(
                std::span<const float>(samples).subspan(at, std::min<std::size_t>(1600, frames - at)));
        }
        QCoreApplication::processEvents(); // the recorder's level reports
    }

    // Runs the event loop until the dictation is back to idle.
    bool waitUntilIdle() {
        // When already idle there will be no further phase change to wait for, so the loop must
        // not be entered.
        if (coordinator->phase() == SessionPhase::idle) {
            return true;
        }
        test::TestLoop loop;
        const auto connection = QObject::connect(coordinator.get(), &SessionCoordinator::phaseChanged, [&] {
            if (coordinator->phase() == SessionPhase::idle) {
                loop.quit();
            }
        });
        // The result is handed on, and callers assert it, so a dictation that never gets back to
        // idle fails the test.
        const bool idle = loop.run();
        // The handler refers to the local `loop` and must be gone before this function returns, as
        // later dictations change the phase again.
        QObject::disconnect(connection);
        return idle;
    }

    // A whole ordinary dictation of `seconds` of speech whose recognition takes `recognitionSeconds`.
    void dictate(double seconds, double recognitionSeconds = 0) {
        // The steps of an ordinary dictation: start, audio, stop, wait. The ASSERTs leave just
        // this helper, so a calling test carries on after a failure.
        coordinator->toggle(false);
        ASSERT_EQ(coordinator->phase(), SessionPhase::recording);
        speak(seconds);
        coordinator->toggle(false);
        // The result is handled only when the event loop runs, which it has not done yet. The
        // manual time added here therefore falls within the recognition, and the measured response
        // time is exactly `recognitionSeconds`.
        time.advance(recognitionSeconds); // the recogniser has been started and is awaited
        ASSERT_TRUE(waitUntilIdle());
    }

    // One directory per running dictation is expected here. Tests use it to see that the
    // recording's files are gone after each kind of ending.
    QStringList sessionDirectories() const {
        return QDir(AppPaths::temporaryRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // The order of the members matters. They are built from top to bottom and destroyed in
    // reverse, so the directory outlives the objects with files in it, and the coordinator at the
    // end goes first, before the services it refers to.
    QTemporaryDir dir;
    DefaultsDatabase defaults{dir.filePath(QStringLiteral("defaults.json"))};
    PreferencesStore preferences{defaults};
    DefaultsDatabase historyFile{dir.filePath(QStringLiteral("history.json"))};
    DictationHistory history{historyFile, preferences};
    test::WhisperStandIn standIn;
    ModelStore models;
    // Stands before `engine`, whose log callback appends to it.
    std::vector<QString> logLines;
    WhisperCLIEngine engine;
    test::ManualTime time;
    FakeAccessibilityTrust trust;
    FakeSystemBeep bell;
    FakeClipboard clipboard;
    FakeSleepMonitor sleep;
    std::shared_ptr<FakeAudioInput> input = std::make_shared<FakeAudioInput>();
    std::shared_ptr<FakeInputVolume> volume = std::make_shared<FakeInputVolume>();
    // Not owned; the coordinator holds the objects behind these two pointers.
    FakeOverlay* overlay = nullptr;
    FakeInsertion* insertion = nullptr;
    std::unique_ptr<SessionCoordinator> coordinator;
};

TEST(SessionCoordinator, DeliversAVerifiedDictation) {
    Rig rig;
    EXPECT_EQ(rig.coordinator->toggle(false), std::nullopt) << "the start is accepted";
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::recording);
    // An accepted start raises the generation from 0 to 1. An ordinary end leaves it at 1, as
    // checked below, while a cancel raises it again.
    EXPECT_EQ(rig.coordinator->machine().generation(), 1);
    // The computer is kept awake while recording; the hold must be released at the stop and not
    // only when the result arrives.
    EXPECT_TRUE(rig.sleep.holding);
    ASSERT_EQ(rig.sessionDirectories().size(), 1);
    const QDir session(QDir(AppPaths::temporaryRoot()).filePath(rig.sessionDirectories().first()));
    // While the dictation runs, its directory holds the audio and the model under its file name.
    // Both are gone once it is idle.
    EXPECT_TRUE(session.exists(QStringLiteral("audio.wav")));
    EXPECT_TRUE(session.exists(QStringLiteral("ggml-base.bin")));
    EXPECT_EQ(rig.overlay->last().phase, Phase::recording());
    EXPECT_EQ(rig.overlay->last().targetFrame, QRectF(100, 250, 800, 600));
    EXPECT_EQ(rig.overlay->last().autoHide, std::nullopt);

    rig.speak(3.0);
    // Moves the clock by the length of the audio, since `speak` does not; the overlay's elapsed
    // time follows the clock and its level follows the audio.
    rig.time.advance(3.0);
    EXPECT_NEAR(rig.overlay->model().elapsed(), 3.0, 1e-9);
    EXPECT_GT(rig.overlay->model().level(), 0.0f);

    EXPECT_EQ(rig.coordinator->toggle(false), std::nullopt) << "the stop is accepted";
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::transcribing);
    EXPECT_FALSE(rig.sleep.holding);
    EXPECT_EQ(rig.overlay->last().phase, Phase::transcribing());
    ASSERT_TRUE(rig.waitUntilIdle());

    EXPECT_EQ(rig.insertion->inserted, std::vector<QString>{QStringLiteral("Hello world.")});
    EXPECT_EQ(rig.overlay->last().phase, Phase::recovery(QStringLiteral("Inserted in Notes")));
    EXPECT_EQ(rig.overlay->last().autoHide, 3.0);
    EXPECT_EQ(rig.coordinator->lastOutcome(), QStringLiteral("Notes \u00b7 Inserted in Notes"));
    EXPECT_EQ(rig.coordinator->lastTranscript(), QStringLiteral("Hello world."));
    EXPECT_EQ(rig.coordinator->machine().generation(), 1);
    EXPECT_TRUE(rig.sessionDirectories().isEmpty());
    EXPECT_EQ(rig.standIn.calls(), 1);
    // Three seconds lie within the two to four seconds of a short clip, so this recognition is
    // timed.
    EXPECT_EQ(rig.coordinator->responseTimes().value(QStringLiteral("base")).size(), 1);
}

// Every outcome of a paste, as the overlay and the status line show it; a successful paste also tells why
// the recording stopped when it stopped by itself.
TEST(SessionCoordinator, TurnsEachPasteOutcomeIntoItsMessage) {
    // `overlay` and `lastOutcome` differ by the app's name in front, which is left out where the
    // text found no destination or the keys were refused.
    struct Case {
        Outcome outcome;
        QString overlay;
        std::optional<double> autoHide;
        QString lastOutcome;
        bool showsTheStopNote;
    } cases[] = {
        {Outcome::inserted, QStringLiteral("Inserted in Notes"), 3.0,
         QStringLiteral("Notes \u00b7 Inserted in Notes"), true},
        {Outcome::pasted, QStringLiteral("Pasted in Notes"), 2.5,
         QStringLiteral("Notes \u00b7 Pasted in Notes"), true},
        {Outcome::failed, QStringLiteral("No text field to paste into. Copy your transcript instead."),
         std::nullopt, QStringLiteral("No text field to paste into. Copy your transcript instead."), false},
        {Outcome::secureInput, QStringLiteral("Password field detected. Copy your transcript if needed."),
         std::nullopt,
         QStringLiteral("Notes \u00b7 Password field detected. Copy your transcript if needed."), false},
        {Outcome::keysRefused,
         QStringLiteral(
             "Allow Quillvoce to control the keyboard when your desktop asks, so it can paste. Copy "
             "your transcript instead."),
         std::nullopt,
         QStringLiteral(
             "Allow Quillvoce to control the keyboard when your desktop asks, so it can paste. Copy "
             "your transcript instead."),
         false},
    };
    const QString note = QStringLiteral(" \u00b7 Recording stopped when the computer went to sleep");
    for (const auto& c : cases) {
        // Each outcome is run twice, once stopped by the shortcut and once by sleep, with a new
        // Rig each time.
        for (const bool stoppedBySleep : {false, true}) {
            SCOPED_TRACE(c.lastOutcome.toStdString() + (stoppedBySleep ? ", stopped by sleep" : ""));
            Rig rig;
            rig.insertion->outcome = c.outcome;
            if (stoppedBySleep) {
                rig.coordinator->toggle(false);
                rig.speak(1.0);
                // Called as the sleep monitor would call it. It stops the recording, so there is
                // no second `toggle` in this branch.
                rig.sleep.onWillSleep();
                ASSERT_TRUE(rig.waitUntilIdle());
            } else {
                rig.dictate(1.0);
            }
            // A paste after sleep reads "Inserted in Notes · Recording stopped when the computer
            // went to sleep". The messages that ask the user to act stay without the note, even
            // when sleep ended the recording.
            const QString suffix = stoppedBySleep && c.showsTheStopNote ? note : QString();
            EXPECT_EQ(rig.overlay->last().phase, Phase::recovery(c.overlay + suffix));
            EXPECT_EQ(rig.overlay->last().autoHide, c.autoHide);
            EXPECT_EQ(rig.coordinator->lastOutcome(), c.lastOutcome + suffix);
            // The transcript is kept whatever became of the paste, because several of the messages
            // tell the user to copy it.
            EXPECT_EQ(rig.coordinator->lastTranscript(), QStringLiteral("Hello world."));
        }
    }
}

// Ends that never reach the destination: each shows its message, leaves no session behind, and the
// dictation is idle again at the same generation.
TEST(SessionCoordinator, EndsWithoutDeliveringWhenThereIsNothingToDeliver) {
    // The number of calls shows how far each case gets. With 0.3 s of speech the recogniser is
    // never started, a transcript without words needs one run, and a failing run is tried a second
    // time before the failure is shown.
    struct Case {
        const char* name;
        QString recogniser;
        double speech;
        bool trusted;
        Phase expected;
        std::optional<double> autoHide;
        int recogniserCalls;
    } cases[] = {
        {"too little speech", QStringLiteral("printf 'x' > \"$out.txt\""), 0.3, true,
         Phase::message(QStringLiteral("No speech detected. Speak closer to the microphone and try again."),
                        false),
         2.5, 0},
        {"no words", QStringLiteral("printf '[BLANK_AUDIO]' > \"$out.txt\""), 1.0, true,
         Phase::message(QStringLiteral("No words recognized. Try again."), false), 2.5, 1},
        {"recogniser failure", QStringLiteral("echo 'model broke' >&2; exit 3"), 1.0, true,
         Phase::message(QStringLiteral("Transcription failed: model broke"), true), 2.5, 2},
        {"no permission to paste", QStringLiteral("printf 'Hi.' > \"$out.txt\""), 1.0, false,
         Phase::recovery(QStringLiteral("Allow Accessibility in Settings so Quillvoce can paste.")),
         std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.recogniser);
        // An ordinary dictation needs accessibility to start; it is taken away only once it runs.
        rig.coordinator->toggle(false);
        ASSERT_EQ(rig.coordinator->phase(), SessionPhase::recording);
        rig.trust.trusted = c.trusted;
        rig.speak(c.speech);
        rig.coordinator->toggle(false);
        ASSERT_TRUE(rig.waitUntilIdle());
        EXPECT_EQ(rig.overlay->last().phase, c.expected);
        EXPECT_EQ(rig.overlay->last().autoHide, c.autoHide);
        // The status line repeats the overlay's text, without an app name, as nothing went to an
        // app.
        EXPECT_EQ(rig.coordinator->lastOutcome(), c.expected.text());
        EXPECT_TRUE(rig.insertion->inserted.empty());
        EXPECT_EQ(rig.standIn.calls(), c.recogniserCalls);
        EXPECT_TRUE(rig.sessionDirectories().isEmpty());
        EXPECT_EQ(rig.coordinator->machine().generation(), 1);
    }
}

// The first missing prerequisite decides the message, in the order accessibility, microphone,
// model, recogniser. A test dictation skips the accessibility check, because it pastes nothing.
TEST(SessionCoordinator, RefusesToStartWithoutItsPrerequisites) {
    struct Case {
        const char* name;
        // `test` selects the kind of dictation; the other four say what is present.
        bool test, trusted, microphone, model, executable;
        QString message;
    } cases[] = {
        {"no accessibility beats everything", false, false, false, false, false,
         QStringLiteral("Allow Accessibility to dictate in other apps.")},
        {"no microphone", false, true, false, true, true,
         QStringLiteral("Allow microphone access in Settings.")},
        {"no model", false, true, true, false, true,
         QStringLiteral("Select or install a speech model in Settings.")},
        {"no recogniser", false, true, true, true, false,
         QStringLiteral("Reinstall Quillvoce to restore its speech engine.")},
        {"a test needs the microphone", true, false, false, true, true,
         QStringLiteral("Allow microphone access in Settings.")},
        {"no microphone beats no model", false, true, false, false, true,
         QStringLiteral("Allow microphone access in Settings.")},
        {"no model beats no recogniser", false, true, true, false, false,
         QStringLiteral("Select or install a speech model in Settings.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is never meant to run; the recogniser only has to exist, except where a case
        // removes it.
        Rig rig(QStringLiteral("true"), c.model);
        rig.trust.trusted = c.trusted;
        if (!c.microphone) {
            rig.input->format.reset(); // no default input
        }
        if (!c.executable) {
            // Removed after the engine was built, so the check has to look at the file at the
            // moment of the start.
            QFile::remove(rig.standIn.program());
        }
        int setups = 0;
        rig.coordinator->needsSetup = [&] { ++setups; };
        EXPECT_EQ(rig.coordinator->toggle(c.test), c.message) << "the refusal goes back to the caller";
        EXPECT_EQ(rig.coordinator->phase(), SessionPhase::idle);
        // A refused start does not count as a dictation. A start that gets past these checks and
        // then fails does, as the next test shows.
        EXPECT_EQ(rig.coordinator->machine().generation(), 0);
        EXPECT_EQ(rig.overlay->last().phase, Phase::message(c.message, true));
        EXPECT_EQ(rig.overlay->last().autoHide, 3.0);
        // Refusals of a test go to the settings window's status, those of an ordinary dictation to
        // the last outcome.
        EXPECT_EQ(c.test ? rig.coordinator->testStatus() : rig.coordinator->lastOutcome(), c.message);
        // Setup is asked for after ordinary refusals only.
        EXPECT_EQ(setups, c.test ? 0 : 1);
        EXPECT_TRUE(rig.sessionDirectories().isEmpty());
    }
}

TEST(SessionCoordinator, AFailedStartCleansUpAndReportsTheRecordersSentence) {
    Rig rig;
    // The prerequisites are met here, so the failure comes after the dictation has been set up and
    // its directory has to be removed again.
    rig.input->startSucceeds = false; // the microphone is there, but its capture cannot start
    int setups = 0;
    rig.coordinator->needsSetup = [&] { ++setups; };
    const std::optional<QString> refusal = rig.coordinator->toggle(false);
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::idle);
    // The attempt had already begun, so it used up a generation, unlike a refusal for a missing
    // prerequisite.
    EXPECT_EQ(rig.coordinator->machine().generation(), 1);
    // Taken from the recorder's error itself, so the test checks that the sentence is passed on
    // and not how it is worded.
    const QString sentence = Error(RecorderError::noInput).description;
    EXPECT_EQ(refusal, sentence);
    EXPECT_EQ(rig.coordinator->lastOutcome(), sentence);
    EXPECT_EQ(rig.overlay->last().phase, Phase::message(sentence, true));
    EXPECT_EQ(rig.overlay->last().autoHide, 3.0);
    EXPECT_EQ(rig.overlay->last().targetFrame, std::nullopt);
    // Nothing is missing that setup could provide, so the user is not sent there.
    EXPECT_EQ(setups, 0);
    EXPECT_TRUE(rig.sessionDirectories().isEmpty());

    // A start by holding (`quillvoce start` from a key binding) answers the same refusal.
    EXPECT_EQ(rig.coordinator->holdStarted(false), sentence);
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::idle);
}

TEST(SessionCoordinator, ATestDictationReportsToTheSettingsWindowAndPastesNothing) {
    Rig rig;
    // A test dictation must start without this permission.
    rig.trust.trusted = false;
    std::vector<QString> texts;
    rig.coordinator->onTestText = [&](const QString& text) { texts.push_back(text); };
    std::vector<QString> statuses;
    // Collects the status after each change, so that the order and the number of changes can be
    // checked, not just the final text.
    QObject::connect(rig.coordinator.get(), &SessionCoordinator::testStatusChanged,
                     [&] { statuses.push_back(rig.coordinator->testStatus()); });

    rig.coordinator->toggle(true);
    // The destination is not even looked up for a test.
    EXPECT_EQ(rig.insertion->captures, 0);
    rig.speak(1.0, 0.1f); // a sine of this amplitude has an RMS of -23.0 dBFS
    rig.coordinator->toggle(true);
    ASSERT_TRUE(rig.waitUntilIdle());

    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], QStringLiteral("Listening\u2026"));
    EXPECT_EQ(statuses[1], QStringLiteral("Transcribing\u2026"));
    EXPECT_EQ(statuses[2],
              QStringLiteral("Transcription complete. Loudest input: -23 dBFS (speech usually reads "
                             "\u221230 to \u221212)."));
    EXPECT_EQ(texts, std::vector<QString>{QStringLiteral("Hello world.")});
    EXPECT_TRUE(rig.insertion->inserted.empty());
    // Ordinary outcomes stay empty; a test reports through its own status and text callback.
    EXPECT_EQ(rig.coordinator->lastOutcome(), std::nullopt);
    EXPECT_EQ(rig.overlay->last().phase, Phase::success(QStringLiteral("Transcription complete.")));
    EXPECT_TRUE(rig.history.records().empty()) << "a test's words are not kept";
}

// The two amplitudes lie on either side of a half decibel. Cutting off the decimals would show -23
// for both and always rounding down -24 for both, so the pair passes only with rounding to the
// nearest.
TEST(SessionCoordinator, TheLoudestInputOfATestIsRoundedToTheNearestWholeDecibel) {
    // Sines whose RMS is about -23.70 and -23.31 dBFS.
    for (const auto& [amplitude, shown] : {std::pair{0.0924f, "-24"}, std::pair{0.0966f, "-23"}}) {
        SCOPED_TRACE(shown);
        Rig rig;
        rig.coordinator->toggle(true);
        rig.speak(1.0, amplitude);
        rig.coordinator->toggle(true);
        ASSERT_TRUE(rig.waitUntilIdle());
        EXPECT_EQ(rig.coordinator->testStatus(),
                  QStringLiteral("Transcription complete. Loudest input: %1 dBFS (speech usually reads "
                                 "\u221230 to \u221212).")
                      .arg(QLatin1String(shown)));
    }
}

TEST(SessionCoordinator, CancelsInEveryCancellablePhaseWithoutAnyLaterOutcome) {
    // Recording.
    {
        Rig rig;
        rig.coordinator->toggle(false);
        rig.speak(1.0);
        // An accepted cancel answers with no message.
        EXPECT_EQ(rig.coordinator->cancel(), std::nullopt);
        EXPECT_EQ(rig.coordinator->phase(), SessionPhase::idle);
        // The start made it 1 and the cancel makes it 2, which sets the cancelled dictation apart
        // from whatever comes next.
        EXPECT_EQ(rig.coordinator->machine().generation(), 2);
        EXPECT_FALSE(rig.input->capturing());
        EXPECT_FALSE(rig.sleep.holding);
        EXPECT_EQ(rig.coordinator->lastOutcome(), QStringLiteral("Cancelled."));
        EXPECT_EQ(rig.overlay->last().phase, Phase::message(QStringLiteral("Cancelled"), false));
        EXPECT_EQ(rig.overlay->last().autoHide, 0.9);
        EXPECT_TRUE(rig.sessionDirectories().isEmpty());
        // 400 s is well past the 301 s at which a running recording stops by itself.
        rig.time.advance(400); // the elapsed-time timer is gone: nothing stops anything later
        EXPECT_EQ(rig.overlay->last().phase, Phase::message(QStringLiteral("Cancelled"), false));
    }
    // Transcribing: the recogniser is ended and never shows or pastes anything, even if it finished.
    {
        // The text is written before the script reports ready. `exec` then keeps the process id
        // that `$$` reported, so that id can be used below to check that the process has gone.
        Rig rig(QStringLiteral("printf 'Too late.' > \"$out.txt\"; ready $$; exec sleep 60"));
        rig.coordinator->toggle(false);
        rig.speak(1.0);
        rig.coordinator->toggle(false);
        // Waiting here makes sure that a finished text exists on disk when the cancel comes.
        const std::optional<QString> recogniser = rig.standIn.awaitReady();
        ASSERT_TRUE(recogniser.has_value());
        rig.coordinator->cancel();
        EXPECT_EQ(rig.coordinator->phase(), SessionPhase::idle);
        EXPECT_EQ(rig.coordinator->lastOutcome(), QStringLiteral("Cancelled."));
        EXPECT_TRUE(rig.sessionDirectories().isEmpty());
        // Counted after the cancel's own message, so that anything shown later is noticed.
        const std::size_t shows = rig.overlay->shown.size();
        // Until the ended recogniser has been reaped and its task has come back through the event loop.
        ASSERT_TRUE(test::eventually([] { return test::ProcessWatch::childrenOfThisProcess().empty(); }))
            << "the recogniser outlived its cancelled dictation";
        // Gives a late result the chance to be delivered; without this turn of the loop the checks
        // below could pass too early.
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.overlay->shown.size(), shows);
        EXPECT_TRUE(rig.insertion->inserted.empty());
        EXPECT_EQ(rig.coordinator->lastTranscript(), std::nullopt);
        EXPECT_EQ(rig.standIn.calls(), 1); // no retry after a cancellation
        EXPECT_TRUE(test::ProcessWatch::awaitExit(static_cast<pid_t>(recogniser->toInt())));
    }
    // Transcribing, with a recogniser that has already finished with text when the cancel comes.
    {
        Rig rig(QStringLiteral("printf 'Too late.' > \"$out.txt\""));
        rig.coordinator->toggle(false);
        rig.speak(1.0);
        rig.coordinator->toggle(false);
        // The event loop has not run since the stop, so whatever the recogniser produced has not
        // been delivered yet.
        rig.coordinator->cancel();
        ASSERT_TRUE(test::eventually([] { return test::ProcessWatch::childrenOfThisProcess().empty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.overlay->last().phase, Phase::message(QStringLiteral("Cancelled"), false));
        EXPECT_EQ(rig.coordinator->lastTranscript(), std::nullopt);
        EXPECT_TRUE(rig.insertion->inserted.empty());
    }
    // Idle: nothing to cancel. Inserting: too late to cancel, and the caller hears so.
    {
        Rig rig;
        // Cancelling while idle answers nothing, shows nothing and does not raise the generation.
        EXPECT_EQ(rig.coordinator->cancel(), std::nullopt);
        EXPECT_EQ(rig.coordinator->machine().generation(), 0);
        EXPECT_TRUE(rig.overlay->shown.empty());

        // Makes the paste last long enough for the inserting phase to be seen from the event loop.
        rig.insertion->delayMs = 200;
        rig.coordinator->toggle(false);
        rig.speak(1.0);
        rig.coordinator->toggle(false);
        test::TestLoop loop;
        const auto connection =
            QObject::connect(rig.coordinator.get(), &SessionCoordinator::phaseChanged, [&] {
                if (rig.coordinator->phase() == SessionPhase::inserting) {
                    // Called from within the phase change itself, the earliest moment of the
                    // inserting phase. The refusal must not disturb the paste, which still ends
                    // with its usual outcome below.
                    EXPECT_EQ(
                        rig.coordinator->cancel(),
                        QStringLiteral("The transcript is being pasted and can no longer be cancelled."));
                    loop.quit();
                }
            });
        ASSERT_TRUE(loop.run());
        QObject::disconnect(connection);
        ASSERT_TRUE(rig.waitUntilIdle());
        EXPECT_EQ(rig.coordinator->lastOutcome(), QStringLiteral("Notes \u00b7 Inserted in Notes"));
    }
}

TEST(SessionCoordinator, GoingAwayDuringAPasteLeavesThePasteNothingToTouch) {
    Rig rig;
    // Shorter than the 200 ms waited at the end, so the pending wait of the paste runs out while
    // the test is still watching.
    rig.insertion->delayMs = 50;
    rig.coordinator->toggle(false);
    rig.speak(1.0);
    rig.coordinator->toggle(false);
    test::TestLoop inserting;
    const auto connection = QObject::connect(rig.coordinator.get(), &SessionCoordinator::phaseChanged, [&] {
        if (rig.coordinator->phase() == SessionPhase::inserting) {
            inserting.quit();
        }
    });
    ASSERT_TRUE(inserting.run());
    QObject::disconnect(connection);
    // From here on `rig.overlay` and `rig.insertion` point to destroyed objects and are not used
    // again.
    rig.coordinator.reset(); // the insertion goes with it while its wait is still pending

    // The pending wait ends on the event loop; under the sanitizers a touch of freed memory fails here.
    test::TestLoop later;
    QTimer::singleShot(200, [&] { later.quit(); });
    EXPECT_TRUE(later.run());
    EXPECT_TRUE(rig.sessionDirectories().isEmpty());
}

TEST(SessionCoordinator, RefusesShortcutsWhileBusyAndIgnoresStopsOutsideRecording) {
    // The script ends by itself, as reading from /dev/null returns at once. The phase still stays
    // transcribing until the event loop hands over the result.
    Rig rig(QStringLiteral("ready running; read _ < /dev/null; printf 'Hi.' > \"$out.txt\""));
    rig.coordinator->toggle(false);
    rig.speak(1.0);
    rig.coordinator->toggle(false);
    ASSERT_EQ(rig.coordinator->phase(), SessionPhase::transcribing);
    // A toggle that cannot be carried out is answered with a sentence and a beep, whereas the hold
    // calls below change nothing and make no sound.
    EXPECT_EQ(rig.coordinator->toggle(false),
              QStringLiteral("Quillvoce is still busy with the last dictation. Try again in a moment."));
    EXPECT_EQ(rig.bell.beeps, 1);
    EXPECT_EQ(rig.coordinator->holdStarted(false), std::nullopt); // a hold start is ignored silently
    rig.coordinator->holdEnded();
    EXPECT_EQ(rig.bell.beeps, 1);
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::transcribing);
    ASSERT_TRUE(rig.standIn.awaitReady());
    ASSERT_TRUE(rig.waitUntilIdle());
    // The refused shortcuts did not harm the dictation that was under way.
    EXPECT_EQ(rig.coordinator->lastTranscript(), QStringLiteral("Hi."));
}

// A release acts only on the dictation its hold belongs to, told apart by generation.
TEST(SessionCoordinator, HoldsFollowTheirOwnGeneration) {
    Rig rig;
    // A hold that starts a dictation stops it when released.
    rig.coordinator->holdStarted(false);
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::recording);
    rig.speak(1.0);
    rig.coordinator->holdEnded();
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::transcribing);
    ASSERT_TRUE(rig.waitUntilIdle());

    // Released after a cancel and a new toggled start: the new dictation goes on.
    rig.coordinator->holdStarted(false);
    // The hold started generation 2, this cancel makes 3 and the toggle below makes 4. The late
    // release still belongs to 2 and must not stop the new recording.
    rig.coordinator->cancel();
    rig.coordinator->toggle(false);
    rig.coordinator->holdEnded();
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::recording);

    // A hold begun during a toggled recording takes it over; an interrupted hold cancels.
    rig.coordinator->holdStarted(false);
    // An interrupted hold throws the recording away, while a release would have sent it to the
    // recogniser.
    rig.coordinator->holdInterrupted();
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::idle);
    EXPECT_EQ(rig.coordinator->lastOutcome(), QStringLiteral("Cancelled."));
}

TEST(SessionCoordinator, StopsByItselfAtTheLimitsAndWhenTheComputerSleeps) {
    // The elapsed-time fallback: the shown time never passes 300 s, and at 301 s the dictation stops.
    {
        Rig rig;
        rig.coordinator->toggle(false);
        // The time counts in tenths of a second.
        rig.time.advance(0.099);
        // 0.099 s still shows as 0.0. One more millisecond completes the first tenth, and the next
        // 0.1 s shows as 0.2.
        EXPECT_EQ(rig.overlay->model().elapsed(), 0.0);
        rig.time.advance(0.001);
        EXPECT_NEAR(rig.overlay->model().elapsed(), 0.1, 1e-9);
        rig.time.advance(0.1);
        EXPECT_NEAR(rig.overlay->model().elapsed(), 0.2, 1e-9);
        // Gives the recogniser speech to work on without moving the clock, which stays at 0.2 s.
        rig.speak(1.0);
        // 0.2 + 300.799 = 300.999 s: still recording, with the display held at 300. The next
        // millisecond reaches 301 s and stops it.
        rig.time.advance(300.799);
        EXPECT_EQ(rig.coordinator->phase(), SessionPhase::recording);
        EXPECT_EQ(rig.overlay->model().elapsed(), 300.0);
        rig.time.advance(0.001);
        EXPECT_EQ(rig.coordinator->phase(), SessionPhase::transcribing) << "at 301 s";
        ASSERT_TRUE(rig.waitUntilIdle());
        EXPECT_EQ(rig.coordinator->lastOutcome(), QStringLiteral("Notes \u00b7 Inserted in Notes"));
    }
    // The recorder's own request carries its note to the outcome.
    {
        Rig rig;
        rig.coordinator->toggle(false);
        rig.speak(1.0);
        // The fake reports a changed device. The request to stop comes through the event loop,
        // hence the call that follows.
        rig.input->changeConfiguration();
        QCoreApplication::processEvents();
        ASSERT_TRUE(rig.waitUntilIdle());
        EXPECT_EQ(rig.coordinator->lastOutcome(),
                  QStringLiteral("Notes \u00b7 Inserted in Notes \u00b7 Microphone changed or disconnected"));
    }
    // Sleep stops a recording (and only a recording), with its note.
    {
        Rig rig;
        // While idle, the notice must neither start nor end anything.
        rig.sleep.onWillSleep();
        EXPECT_EQ(rig.coordinator->phase(), SessionPhase::idle);
        rig.coordinator->toggle(false);
        rig.speak(1.0);
        rig.sleep.onWillSleep();
        // The hold against sleep is let go at once, so that the computer is not kept from sleeping
        // by the recognition.
        EXPECT_FALSE(rig.sleep.holding);
        ASSERT_TRUE(rig.waitUntilIdle());
        EXPECT_EQ(rig.overlay->last().phase,
                  Phase::recovery(QStringLiteral(
                      "Inserted in Notes \u00b7 Recording stopped when the computer went to sleep")));
    }
}

// A recording cut short because its file could take no more (here: a size limit, as a full disk) stops by
// itself and every outcome says why, also one that is not a paste.
TEST(SessionCoordinator, EveryOutcomeOfARecordingCutShortSaysWhy) {
    // The system's own text for the failed write, joined on by the coordinator in the same way as
    // the other notes.
    const QString why = QStringLiteral(" \u00b7 Recording stopped: File too large");
    const struct {
        const char* name;
        QString recogniser;
        QString outcome;
    } cases[] = {
        {"pasted", QStringLiteral("printf 'Hello world.' > \"$out.txt\""),
         QStringLiteral("Notes \u00b7 Inserted in Notes")},
        {"recogniser failure", QStringLiteral("echo 'no room' >&2; exit 3"),
         QStringLiteral("Transcription failed: no room")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.recogniser);
        rig.coordinator->toggle(false);
        {
            // A WAV header of 44 bytes plus one second of 16-bit samples at 16 kHz, 32044 bytes
            // together. The 1.5 s spoken below need 48044, so writing fails after the first
            // second. The scope ends the limit before the recogniser's result is awaited.
            const test::FileSizeLimit limit(44 + 2 * 16000);
            ASSERT_TRUE(limit.applied());
            rig.speak(1.5);
            QCoreApplication::processEvents(); // the recorder's request to stop
        }
        ASSERT_TRUE(rig.waitUntilIdle());
        // Unlike the note after sleep, which goes with successful pastes, this reason also follows
        // a failed recognition, because words may be missing.
        EXPECT_EQ(rig.coordinator->lastOutcome(), c.outcome + why);
        EXPECT_TRUE(rig.sessionDirectories().isEmpty());
    }
    // The next dictation is whole again and says nothing of it.
    Rig rig;
    // A new Rig without a limit.
    rig.dictate(1.0);
    EXPECT_EQ(rig.coordinator->lastOutcome(), QStringLiteral("Notes \u00b7 Inserted in Notes"));
}

TEST(SessionCoordinator, KeepsTheLastTwentyResponseTimesOfShortClips) {
    Rig rig;
    // Both ends of the range count: 2.0 and 4.0 are recorded, 1.9 and 4.1 are not.
    struct Case {
        double seconds;
        bool recorded;
    } cases[] = {{1.9, false}, {2.0, true}, {3.0, true}, {4.0, true}, {4.1, false}, {5.0, false}};
    QList<double> expected;
    for (const auto& c : cases) {
        // On the manual clock the recognition takes exactly 0.5 s, so the lists can be compared
        // without a tolerance.
        rig.dictate(c.seconds, 0.5);
        if (c.recorded) {
            expected.append(0.5);
        }
        EXPECT_EQ(rig.coordinator->responseTimes().value(QStringLiteral("base")), expected) << c.seconds;
    }
    // Twenty more: the oldest ones make way, and the average is that of the twenty kept.
    expected.clear();
    // Three times are already stored, from the clips of 2, 3 and 4 s. Twenty more make 23, so
    // those three drop out and exactly the new ones remain.
    for (int i = 1; i <= 20; ++i) {
        rig.dictate(3.0, i * 0.125);
        expected.append(i * 0.125);
    }
    EXPECT_EQ(rig.coordinator->responseTimes().value(QStringLiteral("base")), expected);
    // The mean of 0.125 to 2.5 in steps of 0.125 is 21 * 0.125 / 2 = 1.3125.
    EXPECT_DOUBLE_EQ(rig.coordinator->averageResponseTime(WhisperModel::base).value_or(-1), 21 * 0.125 / 2);
    EXPECT_EQ(rig.coordinator->averageResponseTime(WhisperModel::small), std::nullopt);

    // Persisted, and read back by the next coordinator.
    const auto stored = rig.defaults.dictionaryOfNumberLists(ResponseTimes::key);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->value(QStringLiteral("base")),
              rig.coordinator->responseTimes().value(QStringLiteral("base")));
    // A second coordinator on the same defaults. It needs its own recorder, insertion and overlay,
    // because the services take ownership of those; the others are shared by reference or pointer.
    const SessionCoordinator next(SessionCoordinator::Services{
        rig.engine, rig.models, rig.preferences, rig.defaults, rig.trust, rig.bell, rig.clipboard, rig.time,
        rig.time, rig.volume, std::make_unique<AudioRecorder>(rig.input), std::make_unique<FakeInsertion>(),
        std::make_unique<FakeOverlay>(), nullptr});
    EXPECT_EQ(next.responseTimes(), rig.coordinator->responseTimes());
}

TEST(SessionCoordinator, CopiesTheLastTranscriptOnlyWhenThereIsOne) {
    Rig rig;
    // With no transcript yet, the clipboard must stay as it was and not be emptied.
    rig.coordinator->copyLastTranscript();
    EXPECT_EQ(rig.clipboard.text(), std::nullopt);
    rig.dictate(1.0);
    // The overlay's copy action, which the coordinator has connected; it leads to the same
    // transcript as the call above.
    rig.overlay->model().onCopy();
    EXPECT_EQ(rig.clipboard.text(), "Hello world.");
    EXPECT_EQ(rig.overlay->last().phase, Phase::success(QStringLiteral("Copied to clipboard")));
    EXPECT_EQ(rig.overlay->last().autoHide, 1.2);
}

TEST(SessionCoordinator, RestoresTheMicrophonesSavedVolumeBeforeRecording) {
    Rig rig;
    // Levels are saved per device name. The Rig's microphone starts at 0.5, so the first start has
    // to raise it to 0.8.
    rig.defaults.setValue(QStringLiteral("savedInputVolumeByDevice"),
                          QJsonObject{{QStringLiteral("mic"), 0.8}});
    rig.coordinator->toggle(false);
    EXPECT_FLOAT_EQ(rig.volume->sources["mic"].level, 0.8f);
    rig.coordinator->cancel();

    // A level within 0.005 of the saved one is left alone; one further away is set back.
    for (const auto& [level, restored] : {std::pair{0.804f, false}, std::pair{0.796f, false},
                                          std::pair{0.806f, true}, std::pair{0.794f, true}}) {
        SCOPED_TRACE(level);
        rig.volume->sources["mic"].level = level;
        // Counting writes tells a level that was left alone from one that was set again. 0.804 is
        // 0.004 away and gets no write; 0.806 is 0.006 away and gets one.
        const int writes = rig.volume->writes;
        rig.coordinator->toggle(false);
        EXPECT_EQ(rig.volume->writes, writes + (restored ? 1 : 0));
        EXPECT_FLOAT_EQ(rig.volume->sources["mic"].level, restored ? 0.8f : level);
        // Back to idle, since the level is looked at when a recording starts.
        rig.coordinator->cancel();
    }
    rig.coordinator->toggle(false);

    // A coordinator that goes away mid-recording takes the recording's files with it.
    rig.coordinator.reset();
    // The checks use the input and the directories, because the overlay fake went with the
    // coordinator.
    EXPECT_FALSE(rig.input->capturing());
    EXPECT_TRUE(rig.sessionDirectories().isEmpty());
}

// Every transcript that reached the paste is kept with where it went, so that it can be had again; what went
// to a password field never is.
TEST(SessionCoordinator, KeepsEachDeliveredTranscriptButNeverOneForAPasswordField) {
    // `kept` is empty where no record may exist. The app's name is kept only for text that arrived
    // there; a transcript that was not pasted is stored without one.
    const struct {
        Outcome outcome;
        bool trusted;
        std::optional<std::pair<DictationOutcome, std::string>> kept;
    } cases[] = {
        {Outcome::inserted, true, std::pair{DictationOutcome::inserted, "Notes"}},
        {Outcome::pasted, true, std::pair{DictationOutcome::pasted, "Notes"}},
        {Outcome::failed, true, std::pair{DictationOutcome::notPasted, ""}},
        {Outcome::keysRefused, true, std::pair{DictationOutcome::notPasted, ""}},
        {Outcome::inserted, false, std::pair{DictationOutcome::notPasted, ""}},
        {Outcome::secureInput, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // Gives each row its own number: the outcome doubled, plus one when access is granted. The
        // two rows with `inserted` would otherwise look the same.
        SCOPED_TRACE(static_cast<int>(c.outcome) * 2 + (c.trusted ? 1 : 0));
        Rig rig;
        rig.insertion->outcome = c.outcome;
        rig.coordinator->toggle(false);
        rig.speak(1.0);
        // Access taken away while the dictation ran.
        rig.trust.trusted = c.trusted;
        rig.coordinator->toggle(false);
        ASSERT_TRUE(rig.waitUntilIdle());
        const std::vector<DictationRecord> records = rig.history.records();
        // Stops the test before `records[0]` is read from an empty list.
        ASSERT_EQ(records.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(records[0].text, "Hello world.");
            EXPECT_EQ(records[0].outcome, c.kept->first);
            EXPECT_EQ(records[0].app, c.kept->second);
        }
    }
}

TEST(SessionCoordinator, PastesTheLastTranscriptAgainAndFindsItAfterARestart) {
    Rig rig;
    // With nothing to paste, the caller gets a sentence and no phase change is started.
    EXPECT_EQ(rig.coordinator->pasteLastTranscript(), QStringLiteral("There is no transcript to paste yet."));
    rig.dictate(1.0);
    // Outcome and app differ from the first paste, so the messages below prove that the
    // destination was determined anew and not remembered.
    rig.insertion->outcome = Outcome::pasted;
    rig.insertion->appName = QStringLiteral("Terminal");
    // Keeps the second paste in its inserting phase while the next lines look at it.
    rig.insertion->delayMs = 50;

    EXPECT_EQ(rig.coordinator->pasteLastTranscript(), std::nullopt);
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::inserting);
    // A repeated paste follows the same rule as a first one: once it runs, it cannot be cancelled.
    EXPECT_EQ(rig.coordinator->cancel(),
              QStringLiteral("The transcript is being pasted and can no longer be cancelled."));
    ASSERT_TRUE(rig.waitUntilIdle());
    EXPECT_EQ(rig.insertion->inserted,
              (std::vector<QString>{QStringLiteral("Hello world."), QStringLiteral("Hello world.")}));
    EXPECT_EQ(rig.overlay->last().phase, Phase::recovery(QStringLiteral("Pasted in Terminal")));
    EXPECT_EQ(rig.coordinator->lastOutcome(), QStringLiteral("Terminal \u00b7 Pasted in Terminal"));
    EXPECT_EQ(rig.history.records().size(), 1u) << "the same words are not kept twice";

    // A running recording blocks the paste too, with the same sentence as a recognition that is
    // still under way.
    rig.coordinator->toggle(false);
    EXPECT_EQ(rig.coordinator->pasteLastTranscript(),
              QStringLiteral("Quillvoce is still busy with the last dictation. Try again in a moment."));
    rig.coordinator->cancel();

    // The next start of the program has it again.
    const SessionCoordinator next(SessionCoordinator::Services{
        rig.engine, rig.models, rig.preferences, rig.defaults, rig.trust, rig.bell, rig.clipboard, rig.time,
        rig.time, rig.volume, std::make_unique<AudioRecorder>(rig.input), std::make_unique<FakeInsertion>(),
        std::make_unique<FakeOverlay>(), nullptr, &rig.history});
    // Known without a dictation of its own: the words come from the history passed in as the last
    // service.
    EXPECT_EQ(next.lastTranscript(), QStringLiteral("Hello world."));
}

// Stand-in recogniser for long dictations: answers a text of its own for each segment's file, notes when
// each run starts and ends in "runs", and takes its time over the first segment.
QString segmentRecogniser(const QString& firstSegment = QStringLiteral("sleep 0.5")) {
    // The audio file is the argument after "-f", and its name without ".wav" selects the text.
    // `%1` is replaced by what segment-1 should do; printf's `%s` is left alone, since `arg`
    // replaces only numbered markers. A snippet that exits leaves a "start" line without its
    // "end", which is how tests recognise a failed run.
    return QStringLiteral(R"(file=""
previous=""
for argument in "$@"; do
    if [ "$previous" = "-f" ]; then file="$argument"; fi
    previous="$argument"
done
name=$(basename "$file" .wav)
echo "start $name" >> "$dir/runs"
if [ "$name" = segment-1 ]; then
    %1
fi
case $name in
    segment-1) text='First part.' ;;
    segment-2) text='Second part.' ;;
    segment-tail) text='Last part.' ;;
    *) text='All of it.' ;;
esac
echo "end $name" >> "$dir/runs"
printf '%s' "$text" > "$out.txt")")
        .arg(firstSegment);
}

// One entry for each start and end, in the order they happened. Before the first run the file is
// missing and the list is empty, so this can be polled.
QStringList runsOf(const test::WhisperStandIn& standIn) {
    QFile file(standIn.directory() + QStringLiteral("/runs"));
    return file.open(QIODevice::ReadOnly)
               ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
               : QStringList{};
}

// The path handed to the given run after "-f". Runs are counted from 1.
QString audioOf(const test::WhisperStandIn& standIn, int call) {
    const QStringList arguments = standIn.arguments(call);
    return arguments.value(arguments.indexOf(QStringLiteral("-f")) + 1);
}

// Segments are recognised one at a time, in order, while the recording goes on; at the release only the
// rest is, and the joined text is styled once (the casual style drops only the last full stop).
TEST(SessionCoordinator, RecognisesALongDictationInSegmentsWhileItIsRecorded) {
    // The first segment takes half a second, long enough for the second to be finished in the
    // meantime.
    Rig rig(segmentRecogniser());
    rig.preferences.setStyle(WritingStyle::casual);
    rig.coordinator->toggle(false);
    rig.speak(4.0);
    // Silence after enough speech closes a segment. The cut lies 0.45 / 2 = 0.225 s into the
    // pause, so the first file lasts 4.225 s.
    rig.speak(1.0, 0.0f);
    // The first run has to begin before any stop is given; the phase checked next shows that
    // recording goes on.
    ASSERT_TRUE(test::eventually([&] { return rig.standIn.calls() == 1; }));
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::recording);
    const QString first = audioOf(rig.standIn, 1);
    EXPECT_TRUE(first.endsWith(QLatin1String("/segment-1.wav"))) << first.toStdString();
    // Up to the middle of the first 0.45 s of the pause.
    EXPECT_NEAR(WavInfo::duration(first).value_or(0), 4.225, 1e-9);

    // The second segment ends while the first is still being recognised.
    rig.speak(4.0);
    rig.speak(1.0, 0.0f);
    // No pause follows this speech, so it stays open until the stop and becomes the tail.
    rig.speak(2.0);
    rig.coordinator->toggle(false);
    ASSERT_TRUE(rig.waitUntilIdle());

    // The parts are joined with blanks in the order spoken. Styling each part alone would have
    // dropped the full stops in the middle as well.
    EXPECT_EQ(rig.insertion->inserted,
              std::vector<QString>{QStringLiteral("First part. Second part. Last part")});
    ASSERT_EQ(rig.standIn.calls(), 3);
    EXPECT_TRUE(audioOf(rig.standIn, 2).endsWith(QLatin1String("/segment-2.wav")));
    EXPECT_TRUE(audioOf(rig.standIn, 3).endsWith(QLatin1String("/segment-tail.wav")));
    // No start lies between another run's start and end, so two recognisers never ran side by
    // side, although the second segment was ready early.
    EXPECT_EQ(runsOf(rig.standIn),
              (QStringList{QStringLiteral("start segment-1"), QStringLiteral("end segment-1"),
                           QStringLiteral("start segment-2"), QStringLiteral("end segment-2"),
                           QStringLiteral("start segment-tail"), QStringLiteral("end segment-tail")}));
    EXPECT_TRUE(rig.sessionDirectories().isEmpty());
    // Only whole recognitions of short clips are timed.
    EXPECT_TRUE(rig.coordinator->responseTimes().value(QStringLiteral("base")).isEmpty());
}

TEST(SessionCoordinator, ASegmentedDictationWithoutSpeechAfterTheLastPauseRunsNoTail) {
    // The colon is the shell's command that does nothing, so the first segment finishes without
    // delay.
    Rig rig(segmentRecogniser(QStringLiteral(":")));
    rig.coordinator->toggle(false);
    rig.speak(4.0);
    // What is left after the cut is silence alone. Running the recogniser on it would make a
    // second call and could add words nobody said.
    rig.speak(2.0, 0.0f);
    rig.coordinator->toggle(false);
    ASSERT_TRUE(rig.waitUntilIdle());
    // Formal style is in force here, so the full stop stays.
    EXPECT_EQ(rig.insertion->inserted, std::vector<QString>{QStringLiteral("First part.")});
    EXPECT_EQ(rig.standIn.calls(), 1);
}

// A failed segment fails the dictation as a failed recognition does: nothing of it is pasted, and nothing
// after it is recognised.
TEST(SessionCoordinator, AFailedSegmentFailsTheWholeDictation) {
    // The snippet exits before the text and the "end" line are written, so the run counts as
    // failed.
    Rig rig(segmentRecogniser(QStringLiteral("echo 'out of memory' >&2; exit 1")));
    rig.coordinator->toggle(false);
    rig.speak(4.0);
    rig.speak(1.0, 0.0f);
    // A second segment and a tail are recorded too, to show that neither is started after the
    // failure.
    rig.speak(4.0);
    rig.speak(1.0, 0.0f);
    rig.speak(2.0);
    rig.coordinator->toggle(false);
    ASSERT_TRUE(rig.waitUntilIdle());
    // Text from a dictation with a gap in it must not be pasted, not even in part.
    EXPECT_TRUE(rig.insertion->inserted.empty());
    EXPECT_EQ(rig.overlay->last().phase,
              Phase::message(QStringLiteral("Transcription failed: out of memory"), true));
    // The segment was tried on the graphics processor and once more on the processor; nothing else ran.
    EXPECT_EQ(runsOf(rig.standIn),
              (QStringList{QStringLiteral("start segment-1"), QStringLiteral("start segment-1")}));
    EXPECT_TRUE(rig.sessionDirectories().isEmpty());
}

TEST(SessionCoordinator, CancellingWhileASegmentIsRecognisedLeavesNothingBehind) {
    // Far longer than the test would wait, so the recogniser has to be ended by the cancel.
    Rig rig(segmentRecogniser(QStringLiteral("sleep 600")));
    rig.coordinator->toggle(false);
    rig.speak(4.0);
    rig.speak(1.0, 0.0f);
    // The line is written by the script itself, so the cancel is sure to meet a running recogniser
    // and not one about to be launched.
    ASSERT_TRUE(test::eventually([&] { return runsOf(rig.standIn).size() == 1; }));
    EXPECT_EQ(rig.coordinator->cancel(), std::nullopt);
    EXPECT_EQ(rig.coordinator->phase(), SessionPhase::idle);
    EXPECT_TRUE(test::eventually([] { return test::ProcessWatch::childrenOfThisProcess().empty(); }));
    EXPECT_TRUE(rig.sessionDirectories().isEmpty());
    EXPECT_TRUE(rig.insertion->inserted.empty());
    // The ended run must not be taken for a failure, which would be tried again.
    EXPECT_EQ(rig.standIn.calls(), 1);
}

} // namespace
} // namespace quillvoce
