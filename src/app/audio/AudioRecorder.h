#pragma once

#include "app/audio/AudioConverter.h"
#include "app/audio/RecorderError.h"
#include "app/audio/RecordingResult.h"
#include "app/audio/WavWriter.h"
#include "app/runtime/Result.h"
#include "core/SpeechSegmenter.h"
#include "platform/AudioInput.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace quillvoce {

// Records the default microphone into a 16 kHz mono 16-bit WAV file while a dictation runs: meters every
// buffer, counts the frames that look like speech, remembers the loudest buffer, marks where segments end
// at pauses between sentences, and stops writing at the five-minute limit. When the file can take no more (a
// full disk) the recording ends where the file does: nothing more is counted and the owner is asked to stop,
// with the reason. Lives on the main thread; only process() runs on the capture thread, under lock_.
class AudioRecorder : public QObject {
    Q_OBJECT

  public:
    explicit AudioRecorder(std::shared_ptr<AudioInput> input, QObject* parent = nullptr);
    ~AudioRecorder() override;

    // The meter level (0...1) of every buffer that yielded audio; on the main thread.
    std::function<void(float level)> onLevel;
    // A request to stop, with the reason; on the main thread. Stopping is left to the owner.
    std::function<void(const QString& note)> onAutoStop;
    // A segment of the file ends at this frame (its audio is written); on the main thread, and not
    // necessarily before stop(), whose result lists every segment.
    std::function<void(std::int64_t endFrame)> onSegmentEnd;

    // The sound server is reachable and offers a default input.
    bool isMicrophoneAuthorized() { return input_->authorized(); }

    // Creates (or replaces) the WAV file at `writingTo` and starts capturing into it. A recording still
    // running is stopped first; its file is closed and its result dropped.
    Result<void> start(const QString& writingTo);
    // Ends the capture and closes the file; empty when no recording was running.
    std::optional<RecordingResult> stop();

  private:
    void process(std::span<const float> interleaved);
    void report(float level, bool limitReached, std::optional<std::int64_t> segmentEnd);
    void autoStop(const QString& note);

    std::shared_ptr<AudioInput> input_;

    std::mutex lock_;
    // Guarded by lock_.
    std::unique_ptr<AudioConverter> converter_;
    std::unique_ptr<WavWriter> file_;
    std::optional<QString> path_;
    std::int64_t framesWritten_ = 0;
    std::int64_t speechFrames_ = 0;
    float loudestRMS_ = 0.0f;
    SpeechSegmenter segmenter_;
    std::vector<std::int64_t> segmentEnds_;
    bool running_ = false;
    // Set when the file could take no more: the recording ends there, as the note says.
    std::optional<QString> cutShort_;
    std::vector<float> converted_;
};

} // namespace quillvoce
