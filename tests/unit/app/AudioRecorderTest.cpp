/*
 * Drives AudioRecorder with a fake microphone and checks the callbacks it makes, the result of
 * stop() and the WAV file on disk. Tests push sample buffers through deliver(); the recorder
 * writes them and queues its levels and notes for the main thread, where they arrive once
 * runMainThread() empties the queue. A test must therefore call runMainThread() before it looks at
 * `levels` or `notes`, while stop() returns its totals directly. Files are read back with
 * SoxReader, so their contents are judged independently of the recorder's own figures.
 */
#include "app/audio/AudioRecorder.h"

#include "FileSizeLimit.h"
#include "QtPrinters.h"
#include "SoxReader.h"
#include "core/SpeechGate.h"
#include "platform/fake/FakeAudioInput.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace quillvoce {
namespace {

using test::SoxReader;

// The fake input delivers 16 kHz mono, which the converter passes through sample for sample, so every
// buffer handed over here is exactly the buffer the rules see.
class AudioRecorderTest : public testing::Test {
  protected:
    // Both callbacks only collect what they receive. The body runs after all members are
    // initialised, so `recorder` already exists here.
    AudioRecorderTest() {
        recorder->onLevel = [this](float level) { levels.push_back(level); };
        recorder->onAutoStop = [this](const QString& note) { notes.push_back(note); };
    }

    QString path(const char* name = "audio.wav") const { return directory.path() + "/" + name; }

    void deliver(const std::vector<float>& samples) { input->deliver(samples); }

    // No event loop runs in these tests, so queued callbacks wait until this call. That lets a
    // test check the state both before and after delivery.
    static void runMainThread() { QCoreApplication::sendPostedEvents(); }

    // Declared first and so destroyed last: the recorder is gone before the directory with its
    // files is removed.
    QTemporaryDir directory;
    std::shared_ptr<FakeAudioInput> input = std::make_shared<FakeAudioInput>();
    std::unique_ptr<AudioRecorder> recorder = std::make_unique<AudioRecorder>(input);
    std::vector<float> levels;
    QStringList notes;
};

// A missing format, a rate of 0 and a channel count of 0 all count as no input. An infinite rate
// gets past that check and is turned down by the converter, hence its different error.
TEST_F(AudioRecorderTest, RefusesAnInputItCannotRecordBeforeCreatingTheFile) {
    const struct {
        std::optional<InputFormat> format;
        RecorderError error;
        const char* sentence;
    } cases[] = {
        {std::nullopt, RecorderError::noInput,
         "Microphone unavailable. Check your input device in Sound Settings."},
        {InputFormat{"mic", 0.0, 2}, RecorderError::noInput,
         "Microphone unavailable. Check your input device in Sound Settings."},
        {InputFormat{"mic", 48000.0, 0}, RecorderError::noInput,
         "Microphone unavailable. Check your input device in Sound Settings."},
        {InputFormat{"mic", std::numeric_limits<double>::infinity(), 2}, RecorderError::converter,
         "Unsupported audio format"},
    };
    for (const auto& c : cases) {
        // All cases share one recorder and one path, so a refusal must also leave the recorder fit
        // for another start.
        input->format = c.format;
        const auto started = recorder->start(path());
        ASSERT_TRUE(started.isError());
        EXPECT_TRUE(started.error().is(c.error));
        EXPECT_EQ(started.error().description, QString::fromUtf8(c.sentence));
        EXPECT_FALSE(QFileInfo::exists(path()));
        EXPECT_EQ(input->starts, 0);
        EXPECT_EQ(recorder->stop(), std::nullopt);
    }
}

TEST_F(AudioRecorderTest, PassesOnTheFileWritersError) {
    const auto started = recorder->start(path("no such folder/audio.wav"));
    ASSERT_TRUE(started.isError());
    EXPECT_EQ(started.error().domain, ErrorDomain::system);
    // The system's error code comes through unchanged, and the untouched start counter below shows
    // that the file is opened before the microphone.
    EXPECT_EQ(started.error().code, ENOENT);
    EXPECT_EQ(started.error().description, QStringLiteral("No such file or directory"));
    EXPECT_EQ(input->starts, 0);
}

// The file is created before the input is started, so a failed start leaves one behind. It must
// still be readable, with no samples in it.
TEST_F(AudioRecorderTest, AnInputThatWillNotStartLeavesAnEmptyValidFile) {
    input->startSucceeds = false;
    const auto started = recorder->start(path());
    ASSERT_TRUE(started.isError());
    EXPECT_TRUE(started.error().is(RecorderError::noInput));
    EXPECT_EQ(recorder->stop(), std::nullopt);
    const auto wav = SoxReader::read(path().toStdString());
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, 0);
}

TEST_F(AudioRecorderTest, StopWithoutARecordingGivesNothing) {
    EXPECT_EQ(recorder->stop(), std::nullopt);
    ASSERT_TRUE(recorder->start(path()).hasValue());
    // A recording that received no buffer still has a result; only the second stop() finds nothing
    // to end.
    EXPECT_TRUE(recorder->stop().has_value());
    EXPECT_EQ(recorder->stop(), std::nullopt);
}

// Speech is a buffer whose RMS is strictly above 0.016; one-sample buffers make the RMS exact.
TEST_F(AudioRecorderTest, AppliesTheRulesToEveryBuffer) {
    ASSERT_TRUE(recorder->start(path("Übung.wav")).hasValue());
    // For a single sample the RMS is its absolute value, so 0.016 sits exactly on the threshold
    // and is not speech, while -0.0161 is. In all there are 1 + 1 + 160 + 320 + 64 = 546 frames,
    // of which 1 + 320 = 321 are speech.
    const struct {
        std::vector<float> samples;
        bool speech;
        float rms;
    } buffers[] = {
        {{0.016f}, false, 0.016f},
        {{-0.0161f}, true, 0.0161f},
        {std::vector<float>(160, 0.0f), false, 0.0f},
        {std::vector<float>(320, -0.5f), true, 0.5f},
        {std::vector<float>(64, 0.001f), false, 0.001f},
    };
    std::int64_t frames = 0;
    std::int64_t speechFrames = 0;
    for (const auto& buffer : buffers) {
        deliver(buffer.samples);
        frames += static_cast<std::int64_t>(buffer.samples.size());
        speechFrames += buffer.speech ? static_cast<std::int64_t>(buffer.samples.size()) : 0;
    }
    EXPECT_TRUE(levels.empty()) << "levels reach the owner through the main thread's queue only";
    runMainThread();
    // Silent buffers report a level too, so there is one for each buffer, in order.
    ASSERT_EQ(levels.size(), std::size(buffers));
    for (std::size_t i = 0; i < std::size(buffers); ++i) {
        EXPECT_FLOAT_EQ(levels[i], SpeechGate::meterLevel(buffers[i].rms)) << "buffer " << i;
    }
    EXPECT_TRUE(notes.isEmpty());

    const auto result = recorder->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, path("Übung.wav"));
    EXPECT_EQ(result->seconds, static_cast<double>(frames) / 16000.0);
    EXPECT_EQ(result->speechSeconds, static_cast<double>(speechFrames) / 16000.0);
    // About -6.02 dBFS, from the buffer at -0.5. The logarithm is taken in float and then widened,
    // because the comparison is exact.
    EXPECT_EQ(result->loudestDBFS, static_cast<double>(20.0f * std::log10(0.5f)));

    const auto wav = SoxReader::read(result->path.toStdString());
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->samples, frames);
    // The product is -527.56, so samples are rounded to the nearest value; cutting off the
    // fraction would give -527.
    EXPECT_EQ(wav->pcm[1], -528); // -0.0161 × 32768
    // Two single samples and 160 zeros come before it, so this is the first sample of the -0.5
    // buffer.
    EXPECT_EQ(wav->pcm[2 + 160], -16384);
}

// The limit is 300 s × 16000 = 4,800,000 frames.
TEST_F(AudioRecorderTest, TheBufferReachingTheLimitIsCutAndEveryLaterOneAsksAgain) {
    ASSERT_TRUE(recorder->start(path()).hasValue());
    const std::vector<float> second(16000, 0.25f);
    for (int i = 0; i < 299; ++i) {
        deliver(second);
    }
    // 299 × 16000 + 15900 = 4,799,900 frames so far.
    deliver(std::vector<float>(15900, 0.25f));
    runMainThread();
    EXPECT_TRUE(notes.isEmpty()) << "100 frames below the limit";

    // Drops the levels of the 300 buffers before the limit, so that indices 0 to 2 below belong to
    // the next three.
    levels.clear();
    deliver(std::vector<float>(320, 0.25f)); // 100 of these fit
    deliver(std::vector<float>(320, 0.25f));
    deliver(std::vector<float>(320, 0.25f));
    runMainThread();
    EXPECT_EQ(notes, QStringList(3, QStringLiteral("Five-minute limit reached")));
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_FLOAT_EQ(levels[0], SpeechGate::meterLevel(0.25f));
    // A buffer of which nothing is kept reports level 0, but still repeats the request to stop.
    EXPECT_EQ(levels[1], 0.0f);
    EXPECT_EQ(levels[2], 0.0f);

    const auto result = recorder->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->seconds, 300.0);
    EXPECT_EQ(result->speechSeconds, 300.0);
    const auto wav = SoxReader::read(path().toStdString());
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, 4'800'000);
}

// A file that can take no more (here: a size limit, as a full disk) ends the recording where it ends: the
// result describes what the file holds, which stays valid, and the owner is asked once to stop, with why.
TEST_F(AudioRecorderTest, AFileThatCanTakeNoMoreEndsTheRecordingWhereItEnds) {
    ASSERT_TRUE(recorder->start(path()).hasValue());
    {
        // Room for the 44-byte header and 4800 samples of 2 bytes, 9644 bytes in all. The first
        // buffer takes the file to 6444 bytes; the second would need 12844.
        const test::FileSizeLimit limit(44 + 2 * 4800);
        ASSERT_TRUE(limit.applied());
        deliver(std::vector<float>(3200, 0.25f));
        deliver(std::vector<float>(3200, 0.25f)); // 1600 of these would fit: none are kept
        // Louder than the first on purpose: if a dropped buffer still counted, loudestDBFS below
        // would be about -6 instead of -12.
        deliver(std::vector<float>(3200, 0.5f));
        runMainThread();
    }
    EXPECT_EQ(notes, QStringList{QStringLiteral("Recording stopped: File too large")});
    // Unlike at the time limit, buffers that arrive after the failure report no level at all.
    EXPECT_EQ(levels.size(), 1u);
    EXPECT_TRUE(input->capturing()) << "stopping is left to the owner";
    const auto result = recorder->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->seconds, 0.2);
    EXPECT_EQ(result->speechSeconds, 0.2);
    EXPECT_FLOAT_EQ(static_cast<float>(result->loudestDBFS), 20.0f * std::log10(0.25f));
    EXPECT_EQ(result->cutShort, QStringLiteral("Recording stopped: File too large"));
    const auto wav = SoxReader::read(path().toStdString());
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, 3200);
    // Nothing of the second buffer remains, not even the part that would have fitted.
    EXPECT_EQ(QFileInfo(path()).size(), 44 + 2 * 3200);

    ASSERT_TRUE(recorder->start(path("next.wav")).hasValue());
    deliver(std::vector<float>(3200, 0.25f));
    const auto next = recorder->stop();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->cutShort, std::nullopt) << "a new recording starts whole";
}

TEST_F(AudioRecorderTest, EveryConfigurationChangeAsksToStopOnTheMainThread) {
    ASSERT_TRUE(recorder->start(path()).hasValue());
    input->changeConfiguration();
    input->changeConfiguration();
    EXPECT_TRUE(notes.isEmpty());
    runMainThread();
    EXPECT_EQ(notes, QStringList(2, QStringLiteral("Microphone changed or disconnected")));
    EXPECT_TRUE(input->capturing()) << "stopping is left to the owner";
    // A change of configuration only asks the owner to stop. Buffers that still arrive are
    // recorded: 1600 / 16000 = 0.1 s.
    deliver(std::vector<float>(1600, 0.1f));
    const auto result = recorder->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->seconds, 0.1);
}

TEST_F(AudioRecorderTest, StopEndsTheCaptureAndANewRecordingStartsFromZero) {
    ASSERT_TRUE(recorder->start(path("first.wav")).hasValue());
    deliver(std::vector<float>(3200, 0.5f));
    ASSERT_TRUE(recorder->stop());
    EXPECT_FALSE(input->capturing());

    ASSERT_TRUE(recorder->start(path("second.wav")).hasValue());
    // Silence after a loud first recording shows up any total carried over: speechSeconds would
    // not be 0, and the loudest level would be about -6.
    deliver(std::vector<float>(1600, 0.0f));
    const auto result = recorder->stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, path("second.wav"));
    EXPECT_EQ(result->seconds, 0.1);
    EXPECT_EQ(result->speechSeconds, 0.0);
    // The floor for pure silence, whose logarithm would be minus infinity.
    EXPECT_EQ(result->loudestDBFS, -120.0);
}

// Segments end at pauses between sentences: reported on the main thread as they come, and all of them in
// the result with the speech after the last one.
TEST_F(AudioRecorderTest, MarksWhereSegmentsEndAtPauses) {
    std::vector<std::int64_t> reported;
    recorder->onSegmentEnd = [&reported](std::int64_t end) { reported.push_back(end); };
    ASSERT_TRUE(recorder->start(path()).hasValue());
    const auto say = [this](double seconds, float amplitude) {
        // Sends tenths of a second, 1600 frames each. Adding 0.5 rounds to the nearest count, so a
        // product such as 3.2 * 10 cannot lose a buffer to floating-point error.
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) {
            deliver(std::vector<float>(1600, amplitude));
        }
    };
    say(4.0, 0.5f);
    say(1.0, 0.0f);
    runMainThread();
    // 4 s of speech, then half of the first 0.45 s of the pause.
    EXPECT_EQ(reported, std::vector<std::int64_t>{67'600});
    say(3.2, 0.5f);
    say(0.5, 0.0f);
    say(1.5, 0.5f);
    const auto result = recorder->stop();
    ASSERT_TRUE(result);
    // The second pause starts at 4 + 1 + 3.2 = 8.2 s, frame 131,200. Adding half of 0.45 s, 3600
    // frames, gives 134,800.
    EXPECT_EQ(result->segmentEnds, (std::vector<std::int64_t>{67'600, 134'800}));
    // Only the 1.5 s spoken after the second segment end; the total below is 4 + 3.2 + 1.5.
    EXPECT_EQ(result->tailSpeechSeconds, 1.5);
    EXPECT_EQ(result->speechSeconds, 8.7);

    ASSERT_TRUE(recorder->start(path("second.wav")).hasValue());
    say(2.0, 0.5f);
    const auto next = recorder->stop();
    ASSERT_TRUE(next);
    // Segment ends and tail start afresh: with no pause, all 2 s are tail.
    EXPECT_TRUE(next->segmentEnds.empty());
    EXPECT_EQ(next->tailSpeechSeconds, 2.0);
}

// A start while a recording runs ends that capture before the new file and converter take over, so a
// buffer of the old stream (in its own channel count) cannot land in the new recording.
TEST_F(AudioRecorderTest, StartingAgainEndsTheRunningCaptureFirst) {
    input->format = InputFormat{"fake-mic", 16000.0, 2};
    ASSERT_TRUE(recorder->start(path("first.wav")).hasValue());
    deliver(std::vector<float>(3200, 0.25f));
    // A stereo buffer still on its way when the second start comes. Read as mono it would add 3200
    // frames, or 0.2 s, to the new recording.
    input->inFlight = std::vector<float>(3200, 0.5f);
    input->format = InputFormat{"fake-mic", 16000.0, 1};
    ASSERT_TRUE(recorder->start(path("second.wav")).hasValue());

    const auto second = recorder->stop();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->seconds, 0.0);
    const auto first = SoxReader::read(path("first.wav").toStdString());
    ASSERT_TRUE(first) << "the first recording is a whole file";
    // The 3200 delivered samples are 1600 stereo frames. The buffer in flight is in neither file.
    EXPECT_EQ(first->samples, 1600);
}

TEST_F(AudioRecorderTest, NothingReachesTheOwnerOfADestroyedRecorder) {
    bool called = false;
    recorder->onLevel = [&called](float) { called = true; };
    recorder->onAutoStop = [&called](const QString&) { called = true; };
    ASSERT_TRUE(recorder->start(path()).hasValue());
    deliver(std::vector<float>(320, 0.5f));
    input->changeConfiguration();
    // Destroyed with a level and a stop request still queued. Running the queue afterwards must
    // not call the owner, who may be gone as well.
    recorder.reset();
    EXPECT_FALSE(input->capturing());
    runMainThread();
    EXPECT_FALSE(called);
    const auto wav = SoxReader::read(path().toStdString());
    ASSERT_TRUE(wav);
    // Destruction without stop() still leaves a complete file holding all delivered frames.
    EXPECT_EQ(wav->samples, 320);
}

} // namespace
} // namespace quillvoce
