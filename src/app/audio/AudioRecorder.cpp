/*
 * Runs one recording at a time from a capture callback into a WAV file. Starting builds a
 * converter and a file, then hands the input a handler that converts, measures, writes and counts
 * each buffer under the lock. What the owner should hear of is posted to the main thread, where
 * the callbacks run. Stopping ends the capture, closes the file and turns the counts into the
 * result.
 */
#include "app/audio/AudioRecorder.h"

#include "app/runtime/MainThread.h"
#include "core/RecordingLimit.h"
#include "core/SpeechGate.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

namespace quillvoce {

namespace {

// A full disk and an exhausted quota read the same to the user; other errors carry the system's
// own description.
QString cutNote(int error) {
    if (error == ENOSPC || error == EDQUOT) {
        return QStringLiteral("Recording stopped: the disk is full");
    }
    return QStringLiteral("Recording stopped: ") + Error::fromErrno(error).description;
}

} // namespace

AudioRecorder::AudioRecorder(std::shared_ptr<AudioInput> input, QObject* parent)
    : QObject(parent), input_(std::move(input)) {}

AudioRecorder::~AudioRecorder() {
    // After this no capture handler runs, so none can queue work for this object.
    (void)stop();
}

Result<void> AudioRecorder::start(const QString& writingTo) {
    // A capture still running would go on handing buffers of its own format to the new file and converter.
    (void)stop();
    const auto format = input_->defaultInputFormat();
    // Written as a negated comparison so that a NaN rate is refused too.
    if (!format || !(format->sampleRate > 0.0) || format->channels == 0) {
        return RecorderError::noInput;
    }
    auto converter = AudioConverter::make(format->sampleRate, format->channels);
    if (!converter) {
        return RecorderError::converter;
    }
    auto file = std::make_unique<WavWriter>();
    if (const int error = file->open(QFile::encodeName(writingTo).toStdString()); error != 0) {
        return Error::fromErrno(error);
    }
    {
        // The state is complete before the input starts, because a buffer may arrive before
        // input_->start returns and process() drops buffers while running_ is false. The failures
        // above return before this point, so they leave no recording marked as running.
        const std::lock_guard guard(lock_);
        converter_ = std::move(converter);
        file_ = std::move(file);
        path_ = writingTo;
        framesWritten_ = 0;
        speechFrames_ = 0;
        loudestRMS_ = 0.0f;
        segmenter_ = SpeechSegmenter();
        segmentEnds_.clear();
        cutShort_.reset();
        running_ = true;
    }
    const bool started = input_->start(
        *format, [this](std::span<const float> interleaved) { process(interleaved); },
        [this] {
            // The handler only posts, so that onAutoStop is called on the main thread.
            MainThread::post(this,
                             [this] { autoStop(QStringLiteral("Microphone changed or disconnected")); });
        });
    if (!started) {
        (void)stop(); // the file stays behind, without audio
        return RecorderError::noInput;
    }
    return {};
}

std::optional<RecordingResult> AudioRecorder::stop() {
    // Ends the capture before taking the lock, so a buffer in flight is written before the file closes.
    input_->stop();
    // process() takes this lock as well, so holding it while waiting for a capture handler to
    // finish could deadlock.
    const std::lock_guard guard(lock_);
    const bool wasRunning = running_;
    running_ = false;
    file_.reset();
    // Frames still inside the resampler are dropped: the recording ends where the capture ended.
    converter_.reset();
    if (!wasRunning || !path_) {
        return std::nullopt;
    }
    RecordingResult result;
    // Taking the path out leaves path_ empty, and running_ is already false, so a second stop()
    // gives nothing.
    result.path = *std::exchange(path_, std::nullopt);
    result.seconds = static_cast<double>(framesWritten_) / RecordingLimit::sampleRate;
    result.speechSeconds = static_cast<double>(speechFrames_) / RecordingLimit::sampleRate;
    // Full scale is 1.0: an RMS of 0.1 gives -20 dBFS. Pure silence gets a fixed floor, since the
    // logarithm of zero is minus infinity.
    result.loudestDBFS = loudestRMS_ > 0.0f ? static_cast<double>(20.0f * std::log10(loudestRMS_)) : -120.0;
    result.cutShort = cutShort_;
    result.segmentEnds = std::exchange(segmentEnds_, {});
    result.tailSpeechSeconds = static_cast<double>(segmenter_.speechSinceCut()) / RecordingLimit::sampleRate;
    return result;
}

void AudioRecorder::process(std::span<const float> interleaved) {
    float rms = 0.0f;
    std::int64_t written = 0;
    std::optional<QString> cutNow;
    std::optional<std::int64_t> segmentEnd;
    {
        const std::lock_guard guard(lock_);
        // Once cutShort_ is set, later buffers are dropped here, so a failed write is announced
        // only once per recording.
        if (!running_ || !converter_ || !file_ || cutShort_) {
            return;
        }
        if (!converter_->convert(interleaved, converted_) || converted_.empty()) {
            return;
        }
        const auto allowed = RecordingLimit::framesAllowed(
            framesWritten_, static_cast<std::int64_t>(converted_.size()), RecordingLimit::maxFrames);
        // With no frames allowed nothing is written and the level stays 0, but the report below
        // still goes out with limitReached set, so the stop request can repeat until the owner
        // stops.
        if (allowed >= 1) {
            const std::span<const float> frames(converted_.data(), static_cast<std::size_t>(allowed));
            float sumOfSquares = 0.0f;
            for (const float sample : frames) {
                sumOfSquares += sample * sample;
            }
            rms = std::sqrt(sumOfSquares / static_cast<float>(allowed));
            // Counting follows a successful write, which keeps the seconds, speech and segment
            // ends in step with the file.
            if (file_->write(frames)) {
                const bool speech = rms > SpeechGate::rmsThreshold;
                if (speech) {
                    speechFrames_ += allowed;
                }
                // Silent buffers are passed on as well, because the segmenter finds its cuts in
                // the pauses.
                segmentEnd = segmenter_.add(allowed, speech);
                if (segmentEnd) {
                    segmentEnds_.push_back(*segmentEnd);
                }
                loudestRMS_ = std::max(loudestRMS_, rms);
                framesWritten_ += allowed;
            } else {
                // The file stays valid up to its last whole write; the counts describe what it holds.
                cutShort_ = cutNote(file_->error());
                cutNow = cutShort_;
            }
        }
        written = framesWritten_;
    }
    if (cutNow) {
        MainThread::post(this, [this, note = *cutNow] { autoStop(note); });
        return;
    }
    const float level = SpeechGate::meterLevel(rms);
    const bool limitReached = written >= RecordingLimit::maxFrames;
    // The values are copied into the task, so the main thread reports them without taking the
    // lock.
    MainThread::post(this,
                     [this, level, limitReached, segmentEnd] { report(level, limitReached, segmentEnd); });
}

void AudioRecorder::report(float level, bool limitReached, std::optional<std::int64_t> segmentEnd) {
    if (onLevel) {
        onLevel(level);
    }
    // The segment end is announced before a limit stop from the same buffer, so the owner knows of
    // it when asked to stop.
    if (segmentEnd && onSegmentEnd) {
        onSegmentEnd(*segmentEnd);
    }
    if (limitReached) {
        autoStop(QStringLiteral("Five-minute limit reached"));
    }
}

void AudioRecorder::autoStop(const QString& note) {
    if (onAutoStop) {
        onAutoStop(note);
    }
}

} // namespace quillvoce
