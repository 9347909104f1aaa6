// Release → text for long dictations with pauses, with the real whisper-cli and the engine's own command
// line, on models shaped like base and small: recognised whole at the release (a dictation without
// segments), against recognised a segment at a time while it is recorded with only the rest left at the
// release (what the coordinator does), and beside it what that rest alone takes. The recording, a tone
// for speech in sentences of five seconds with a second's pause after each, is fed to the real recorder
// at the pace of speech, so that segments are recognised while it goes on, as they would be.
//
//   segmented_recognition_bench WHISPER_CLI SHAPED_MODELS_DIR   (shaped-base.bin, shaped-small.bin in it)
#include "app/audio/AudioRecorder.h"
#include "app/dictation/SegmentRecognition.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "platform/fake/FakeAudioInput.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace quillvoce;

namespace {

constexpr double sentenceSeconds = 5.0;
constexpr double pauseSeconds = 1.0;
constexpr double bufferSeconds = 0.1;
constexpr double goalSeconds = 1.5;

// Feeds `seconds` of recording at the pace of speech, turning the event loop meanwhile: sentences and
// pauses, ending in speech.
void speakFor(FakeAudioInput& input, double seconds) {
    const auto frames = static_cast<std::size_t>(bufferSeconds * 16000);
    std::vector<float> tone(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        tone[i] = 0.1f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 16000));
    }
    const std::vector<float> silence(frames, 0.0f);
    QElapsedTimer clock;
    clock.start();
    const int buffers = static_cast<int>(std::lround(seconds / bufferSeconds));
    for (int i = 0; i < buffers; ++i) {
        const double at = i * bufferSeconds;
        const double inSentence = std::fmod(at, sentenceSeconds + pauseSeconds);
        const bool pause = inSentence >= sentenceSeconds && seconds - at > pauseSeconds;
        input.deliver(pause ? silence : tone);
        while (clock.elapsed() < static_cast<qint64>((at + bufferSeconds) * 1000)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
    }
}

// Seconds a transcription takes, or a negative figure when it failed.
double timed(QCoro::Task<Result<QString>> task) {
    QElapsedTimer clock;
    clock.start();
    std::optional<Result<QString>> text;
    task.then([&text](Result<QString> answer) { text = std::move(answer); });
    while (!text) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    if (!text->hasValue()) {
        std::fprintf(stderr, "recognition failed: %s\n",
                     text->isError() ? qPrintable(text->error().description) : "cancelled");
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: segmented_recognition_bench WHISPER_CLI SHAPED_MODELS_DIR\n", stderr);
        return 2;
    }
    const QString recogniser = QString::fromLocal8Bit(argv[1]);
    const QDir models(QString::fromLocal8Bit(argv[2]));
    WhisperCLIEngine engine(recogniser);
    std::printf(
        "Release to text of dictations with a pause every %.0f s, seconds (whisper-cli, %d core(s)):\n",
        sentenceSeconds + pauseSeconds, WhisperCLIEngine::defaultProcessorCount());
    std::printf("%-7s%8s%9s%11s%10s%12s%8s\n", "model", "speech", "whole", "segmented", "segments",
                "rest alone", "goal");
    bool metGoal = true;
    for (const char* model : {"base", "small"}) {
        const QString modelPath = models.filePath(QStringLiteral("shaped-%1.bin").arg(QLatin1String(model)));
        for (const double seconds : {10.0, 30.0, 60.0}) {
            QTemporaryDir dir;
            const QString recording = dir.filePath(QStringLiteral("audio.wav"));
            auto input = std::make_shared<FakeAudioInput>();
            AudioRecorder recorder(input);
            SegmentRecognition segments(engine, dir.path(), recording, modelPath,
                                        RecognitionLanguage::english, {});
            recorder.onSegmentEnd = [&segments](std::int64_t end) { segments.segmentEnded(end); };
            if (recorder.start(recording).isError()) {
                std::fputs("the recording could not start\n", stderr);
                return 1;
            }
            speakFor(*input, seconds);
            const std::optional<RecordingResult> result = recorder.stop();
            recorder.onSegmentEnd = nullptr;
            if (!result) {
                return 1;
            }
            const double segmented = timed(segments.finish(*result, {}));
            const double whole = timed(
                engine.transcribe(recording, dir.path(), modelPath, RecognitionLanguage::english, {}, {}));
            const QString tail = dir.filePath(QStringLiteral("segment-tail.wav"));
            const double rest = QFile::exists(tail)
                                    ? timed(engine.transcribe(tail, dir.path(), modelPath,
                                                              RecognitionLanguage::english, {}, {}))
                                    : 0.0;
            if (segmented < 0 || whole < 0 || rest < 0) {
                return 1;
            }
            const bool goalApplies = seconds >= 60.0;
            const bool met = segmented <= rest + goalSeconds;
            metGoal = metGoal && (!goalApplies || met);
            std::printf("%-7s%8.0f%9.2f%11.2f%10zu%12.2f%8s\n", model, seconds, whole, segmented,
                        result->segmentEnds.size(), rest, goalApplies ? (met ? "met" : "MISSED") : "");
        }
    }
    std::printf("Goal for 60 s: release to text within %.1f s of the rest alone.\n", goalSeconds);
    return metGoal ? 0 : 1;
}
