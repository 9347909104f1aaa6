#include "CountingInput.h"
#include "PipeMicrophone.h"
#include "QtPrinters.h"
#include "ScopedEnvironmentVariable.h"
#include "SoundServer.h"
#include "SoxReader.h"
#include "Tones.h"
#include "app/audio/AudioRecorder.h"
#include "core/SpeechGate.h"
#include "platform/linux/pulse/PulseAudioInput.h"
#include "platform/linux/pulse/PulseInputVolume.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace quillvoce {
namespace {

using test::CountingInput;
using test::interleavedTones;
using test::PipeMicrophone;
using test::runUntil;
using test::SoundServer;
using test::SoxReader;

// Real capture from the private sound server of scripts/ci/with-pulseaudio. The audio comes from pipe
// microphones, which hear exactly the frames written into them, as fast as they are written.
class AudioCaptureTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SoundServer::reachable())
            << "no sound server: run these tests under scripts/ci/with-pulseaudio (PULSE_SERVER="
            << (std::getenv("PULSE_SERVER") != nullptr ? std::getenv("PULSE_SERVER") : "unset") << ")";
        recorder->onLevel = [this](float level) { levels.push_back(level); };
        recorder->onAutoStop = [this](const QString& note) { notes.push_back(note); };
    }

    QString path(const char* name = "audio.wav") const { return directory.path() + "/" + name; }

    // Writes the frames and waits until the recorder has been through all of them.
    void play(const PipeMicrophone& microphone, const std::vector<float>& interleaved, unsigned channels) {
        const std::int64_t before = input->frames();
        ASSERT_TRUE(microphone.write(interleaved));
        const auto expected = before + static_cast<std::int64_t>(interleaved.size() / channels);
        ASSERT_TRUE(runUntil([&] { return input->frames() >= expected; }))
            << input->frames() << " of " << expected << " frames arrived";
    }

    // A recording of `interleaved`, read back by sox.
    struct Recording {
        RecordingResult result;
        test::SoxWav wav;
        std::vector<float> samples; // the file's samples, 1.0 = full scale
    };
    std::optional<Recording> record(const std::vector<float>& interleaved, unsigned rate, unsigned channels) {
        const PipeMicrophone microphone("quillvoce_test_mic", rate, channels);
        EXPECT_TRUE(microphone.ready());
        const auto started = recorder->start(path());
        EXPECT_TRUE(started.hasValue())
            << (started.isError() ? started.error().description.toStdString() : "");
        play(microphone, interleaved, channels);
        const auto result = recorder->stop();
        EXPECT_TRUE(result);
        const auto wav = result ? SoxReader::read(result->path.toStdString()) : std::nullopt;
        EXPECT_TRUE(wav) << "sox cannot read the recording";
        if (!result || !wav) {
            return std::nullopt;
        }
        Recording recording{*result, *wav, {}};
        for (const auto sample : wav->pcm) {
            recording.samples.push_back(static_cast<float>(sample) / 32768.0f);
        }
        return recording;
    }

    // A recording from a new pipe microphone, the default source while it lives; no request to stop yet.
    std::unique_ptr<PipeMicrophone> startRecording() {
        notes.clear();
        auto microphone = std::make_unique<PipeMicrophone>("quillvoce_test_mic", 48000, 2);
        EXPECT_TRUE(microphone->ready());
        EXPECT_TRUE(recorder->start(path()).hasValue());
        return microphone;
    }

    QTemporaryDir directory;
    std::shared_ptr<pulse::PulseServer> server = std::make_shared<pulse::PulseServer>();
    std::shared_ptr<CountingInput> input =
        std::make_shared<CountingInput>(std::make_shared<pulse::PulseAudioInput>(server));
    std::unique_ptr<AudioRecorder> recorder = std::make_unique<AudioRecorder>(input);
    std::vector<float> levels;
    QStringList notes;
};

TEST_F(AudioCaptureTest, TwoDifferentChannelsAt48kBecomeTheirAverageAt16kMono) {
    const auto recording = record(interleavedTones({{440.0, 0.5f}, {1000.0, 0.25f}}, 48000.0, 2.0), 48000, 2);
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->wav.sampleRate, 16000);
    EXPECT_EQ(recording->wav.channels, 1);
    EXPECT_EQ(recording->wav.bits, 16);
    EXPECT_EQ(recording->wav.samples, std::llround(recording->result.seconds * 16000.0));
    ASSERT_GE(recording->samples.size(), 24000u);
    // The first channel alone would give 0.5 at 440 Hz and nothing at 1000 Hz.
    const auto middle = std::span(recording->samples).subspan(4000, 16000);
    EXPECT_NEAR(test::toneAmplitude(middle, 16000.0, 440.0), 0.25, 0.0025);
    EXPECT_NEAR(test::toneAmplitude(middle, 16000.0, 1000.0), 0.125, 0.00125);
}

// A sine of amplitude A has the RMS A/√2: the recording reports it as its loudest level, the meter shows
// it, and the tone counts as speech exactly when that lies above 0.016. (What the resampler still holds
// at the stop, and PipeWire's bit of padding silence, move the totals by a few hundredths of a second.)
TEST_F(AudioCaptureTest, AToneGivesItsRmsLevelAndSpeechSeconds) {
    for (const float amplitude : {0.5f, 0.1f, 0.02f}) {
        SCOPED_TRACE(testing::Message() << "amplitude " << amplitude);
        levels.clear();
        const float rms = amplitude / std::sqrt(2.0f);
        const bool speech = rms > SpeechGate::rmsThreshold;
        const auto recording =
            record(interleavedTones({{1000.0, amplitude}, {1000.0, amplitude}}, 48000.0, 2.0), 48000, 2);
        ASSERT_TRUE(recording);
        const auto& result = recording->result;
        EXPECT_NEAR(result.seconds, 2.0, 0.08);
        EXPECT_NEAR(result.speechSeconds, speech ? 2.0 : 0.0, 0.08);
        EXPECT_LE(result.speechSeconds, result.seconds);
        EXPECT_NEAR(result.loudestDBFS, 20.0 * std::log10(rms), 0.1);
        ASSERT_FALSE(levels.empty());
        EXPECT_NEAR(*std::max_element(levels.begin(), levels.end()), SpeechGate::meterLevel(rms), 0.01);
    }
}

TEST_F(AudioCaptureTest, DigitalSilenceHasNoSpeechAndTheLowestLevel) {
    const auto recording = record(std::vector<float>(2 * 48000, 0.0f), 48000, 2);
    ASSERT_TRUE(recording);
    EXPECT_GT(recording->result.seconds, 0.9);
    EXPECT_EQ(recording->result.speechSeconds, 0.0);
    EXPECT_EQ(recording->result.loudestDBFS, -120.0);
    EXPECT_FALSE(levels.empty());
    for (const float level : levels) {
        EXPECT_EQ(level, 0.0f);
    }
    for (const float sample : recording->samples) {
        ASSERT_EQ(sample, 0.0f);
    }
}

// PulseAudio's pipe microphone is fed far faster than real time, so five minutes of audio take a few
// seconds there (PipeWire takes them at real time).
TEST_F(AudioCaptureTest, TheFiveMinuteLimitHoldsExactly4800000FramesAndKeepsAskingToStop) {
    PipeMicrophone microphone("quillvoce_test_mic", 48000, 2);
    ASSERT_TRUE(microphone.ready());
    ASSERT_TRUE(recorder->start(path()).hasValue());

    std::atomic<bool> enough = false;
    std::thread feeder([&] {
        const auto second = interleavedTones({{300.0, 0.3f}, {800.0, 0.1f}}, 48000.0, 1.0);
        while (!enough && microphone.write(second)) {
        }
    });
    const bool asked = runUntil([&] { return notes.size() >= 3; }, 400);
    enough = true;
    feeder.join();
    ASSERT_TRUE(asked) << "the recorder did not ask to stop three times; it recorded " << input->frames()
                       << " input frames";
    const auto result = recorder->stop();
    microphone.unload();

    EXPECT_EQ(notes, QStringList(notes.size(), QStringLiteral("Five-minute limit reached")));
    EXPECT_EQ(levels.back(), 0.0f) << "nothing is written, so nothing is metered, after the limit";
    ASSERT_TRUE(result);
    EXPECT_EQ(result->seconds, 300.0);
    EXPECT_LE(result->speechSeconds, 300.0);
    EXPECT_GT(result->speechSeconds, 299.0);
    const auto wav = SoxReader::read(result->path.toStdString());
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, 4'800'000);
}

// Losing the microphone (or having another chosen) asks the owner to stop, once however many events the
// server sends for it; what was recorded up to then stays a valid file.
TEST_F(AudioCaptureTest, AMicrophoneChangeAsksToStopAndKeepsWhatWasRecorded) {
    const struct {
        const char* what;
        std::function<void(PipeMicrophone&)> change;
    } cases[] = {
        {"the recorded source is unloaded (it was the default, so the default changes too)",
         [](PipeMicrophone& microphone) { microphone.unload(); }},
        {"another source becomes the default",
         [](PipeMicrophone&) { ASSERT_TRUE(SoundServer::setDefaultSource("vmic")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto microphone = startRecording();
        play(*microphone, interleavedTones({{1000.0, 0.2f}, {1000.0, 0.2f}}, 48000.0, 1.0), 2);
        EXPECT_TRUE(notes.isEmpty());

        c.change(*microphone);
        ASSERT_TRUE(runUntil([&] { return !notes.isEmpty(); }, 10)) << "no request to stop";
        test::runFor(500);
        EXPECT_EQ(notes, QStringList{QStringLiteral("Microphone changed or disconnected")});

        const auto result = recorder->stop();
        ASSERT_TRUE(result);
        EXPECT_GT(result->seconds, 0.9);
        EXPECT_LE(result->seconds, 1.05) << "PipeWire may pad the end of a pipe's data with a little silence";
        const auto wav = SoxReader::read(result->path.toStdString());
        ASSERT_TRUE(wav) << "sox cannot read the recording";
        EXPECT_EQ(wav->samples, std::llround(result->seconds * 16000.0));
    }
}

// The default input can change after the recorder looked at it and before the capture runs; that change
// is reported like any later one, not lost.
TEST_F(AudioCaptureTest, AMicrophoneChangeWhileTheCaptureStartsIsNotLost) {
    PipeMicrophone microphone("quillvoce_test_mic", 48000, 2);
    ASSERT_TRUE(microphone.ready());
    input->beforeStart = [] { ASSERT_TRUE(SoundServer::setDefaultSource("vmic")); };
    ASSERT_TRUE(recorder->start(path()).hasValue());
    EXPECT_TRUE(runUntil([&] { return !notes.isEmpty(); }, 10)) << "the change was lost";
    test::runFor(300);
    EXPECT_EQ(notes, QStringList{QStringLiteral("Microphone changed or disconnected")});
    EXPECT_TRUE(recorder->stop());
}

// What changes around the microphone without changing it asks nothing.
TEST_F(AudioCaptureTest, ChangesThatLeaveTheMicrophoneAloneAskNothing) {
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"another output device becomes the default",
         [] {
             const auto module = SoundServer::loadModule("module-null-sink sink_name=quillvoce_test_spk_" +
                                                         std::to_string(::getpid()));
             ASSERT_TRUE(module);
             ASSERT_TRUE(
                 SoundServer::pactl("set-default-sink quillvoce_test_spk_" + std::to_string(::getpid())));
             test::runFor(300);
             ASSERT_TRUE(SoundServer::pactl("set-default-sink spk"));
             ASSERT_TRUE(SoundServer::unloadModule(*module));
         }},
        {"the microphone's volume is changed",
         [] { ASSERT_TRUE(SoundServer::setSourceVolume(SoundServer::defaultSource(), 40000)); }},
        {"another source comes and goes",
         [] {
             const auto module = SoundServer::loadModule(
                 "module-null-source source_name=quillvoce_test_src_" + std::to_string(::getpid()));
             ASSERT_TRUE(module);
             ASSERT_TRUE(SoundServer::unloadModule(*module));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto microphone = startRecording();
        c.change();
        test::runFor(500);
        EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(recorder->stop());
    }
}

TEST_F(AudioCaptureTest, CaptureAndVolumeShareOneConnectionToTheServer) {
    pulse::PulseInputVolume volume(server);
    ASSERT_TRUE(recorder->start(path()).hasValue());
    const auto source = volume.defaultSource();
    ASSERT_TRUE(source);
    EXPECT_TRUE(volume.setLevel(source->source, source->level));
    EXPECT_EQ(SoundServer::clientsOf(::getpid()), 1);
    EXPECT_TRUE(recorder->stop());
}

TEST_F(AudioCaptureTest, WithoutASoundServerThereIsNoInput) {
    EXPECT_TRUE(pulse::PulseAudioInput(server).authorized());

    const test::ScopedEnvironmentVariable noServer("PULSE_SERVER", "unix:/nonexistent/quillvoce/native");
    auto unreachable = std::make_shared<pulse::PulseAudioInput>(std::make_shared<pulse::PulseServer>());
    EXPECT_FALSE(unreachable->authorized());
    AudioRecorder lonely(unreachable);
    const auto started = lonely.start(path());
    ASSERT_TRUE(started.isError());
    EXPECT_TRUE(started.error().is(RecorderError::noInput)) << started.error().description.toStdString();
    EXPECT_EQ(started.error().description,
              QStringLiteral("Microphone unavailable. Check your input device in Sound Settings."));
    EXPECT_FALSE(QFileInfo::exists(path()));
}

// The harness's own virtual microphone, fed by a player at real time through a null sink's monitor.
TEST_F(AudioCaptureTest, AWavPlayedIntoTheVirtualMicrophoneIsRecorded) {
    ASSERT_EQ(SoundServer::defaultSource(), "vmic");
    const QString tone = path("tone.wav");
    ASSERT_EQ(std::system(
                  ("sox -q -n -r 48000 -c 2 -b 16 '" + tone.toStdString() + "' synth 1.0 sine 1000 vol 0.25")
                      .c_str()),
              0);
    ASSERT_TRUE(recorder->start(path()).hasValue());
    ASSERT_EQ(std::system(("paplay --device=spk '" + tone.toStdString() + "'").c_str()), 0);
    // Let the monitor's last fragments arrive.
    const auto played = input->frames();
    ASSERT_TRUE(runUntil([&] { return input->frames() >= played + 48000 / 5; }, 10));
    const auto result = recorder->stop();
    ASSERT_TRUE(result);
    // The tone is there, at its level, for about as long as it played; around it is silence.
    EXPECT_NEAR(result->loudestDBFS, 20.0 * std::log10(0.25 / std::sqrt(2.0)), 0.2);
    EXPECT_NEAR(result->speechSeconds, 1.0, 0.1);
    EXPECT_GT(result->seconds, result->speechSeconds);
}

} // namespace
} // namespace quillvoce
