/*
 * Cuts a growing recording into consecutive excerpts and recognises them one after another.
 * segmentEnded() writes an excerpt and queues it; runNext() starts the next run when none is under
 * way, and each completion calls it again. recognise() leaves its text or failure in members,
 * which finish() reads after waiting for the queue, so finish() must come last. The first failure
 * stops further runs.
 */
#include "app/dictation/SegmentRecognition.h"

#include "app/audio/WavExcerpt.h"
#include "core/RecordingLimit.h"
#include "core/SpeechGate.h"

#include <QCoroSignal>
#include <QDir>
#include <cmath>
#include <utility>

namespace quillvoce {

SegmentRecognition::SegmentRecognition(WhisperCLIEngine& engine, QString sessionDir, QString recording,
                                       QString model, RecognitionLanguage language, QStringList vocabulary)
    : engine_(engine), sessionDir_(std::move(sessionDir)), recording_(std::move(recording)),
      model_(std::move(model)), language_(language), vocabulary_(std::move(vocabulary)) {}

SegmentRecognition::~SegmentRecognition() {
    run_.cancel();
    // A finish() that waits for the queue ends as cancelled (its owner cancelled it first).
    emit drained();
}

void SegmentRecognition::segmentEnded(std::int64_t endFrame) {
    if (endFrame <= lastEnd_ || failure_) {
        return;
    }
    const QString path = QDir(sessionDir_).filePath(QStringLiteral("segment-%1.wav").arg(++written_));
    const Result<void> written = WavExcerpt::write(recording_, lastEnd_, endFrame, path);
    // The next excerpt starts here, so excerpts meet without gap or overlap: ends 100 and 250 give
    // 0 to 100 and 100 to 250.
    lastEnd_ = endFrame;
    if (written.isError()) {
        failure_ = written.error();
    } else {
        queued_.push_back(path);
    }
    runNext();
}

void SegmentRecognition::runNext() {
    if (running_) {
        return;
    }
    if (queued_.empty() || failure_) {
        emit drained();
        return;
    }
    running_ = true;
    QString audio = queued_.front();
    queued_.pop_front();
    run_.start([this, audio = std::move(audio)](CancellationToken token) { return recognise(audio, token); },
               [this](const Result<void>&) {
                   // Cleared before runNext(), which would otherwise return at once and leave the
                   // queue standing.
                   running_ = false;
                   runNext();
               });
}

ResultTask<void> SegmentRecognition::recognise(QString audio, CancellationToken token) {
    const Result<QString> text =
        co_await engine_.transcribe(std::move(audio), sessionDir_, model_, language_, vocabulary_, token);
    // A cancelled run is neither a text nor a failure, so it leaves both untouched.
    if (token.isCancelled() || text.isCancelled()) {
        co_return cancelled;
    }
    if (text.isError()) {
        failure_ = text.error();
    } else if (!text.value().isEmpty()) {
        texts_ << text.value();
    }
    co_return Result<void>();
}

ResultTask<QString> SegmentRecognition::finish(RecordingResult recording, CancellationToken token) {
    for (const std::int64_t end : recording.segmentEnds) {
        segmentEnded(end);
    }
    // Checked again after each signal. A failure drops what is queued but still waits for the run
    // under way.
    while (running_ || (!queued_.empty() && !failure_)) {
        co_await qCoro(this, &SegmentRecognition::drained);
        if (token.isCancelled()) {
            co_return cancelled;
        }
    }
    if (failure_) {
        co_return *failure_;
    }
    if (SpeechGate::hasSpeech(recording.tailSpeechSeconds)) {
        const QString tail = QDir(sessionDir_).filePath(QStringLiteral("segment-tail.wav"));
        // Rounded, since a product such as 199999.99 would lose a frame if truncated.
        const auto frames =
            static_cast<std::int64_t>(std::llround(recording.seconds * RecordingLimit::sampleRate));
        const Result<void> written = WavExcerpt::write(recording_, lastEnd_, frames, tail);
        if (written.isError()) {
            co_return written.error();
        }
        const Result<QString> text =
            co_await engine_.transcribe(tail, sessionDir_, model_, language_, vocabulary_, token);
        if (token.isCancelled() || text.isCancelled()) {
            co_return cancelled;
        }
        if (text.isError()) {
            co_return text.error();
        }
        if (!text.value().isEmpty()) {
            texts_ << text.value();
        }
    }
    // Empty texts were left out, so they add no doubled spaces; with no texts the answer is an
    // empty string.
    co_return texts_.join(QLatin1Char(' '));
}

} // namespace quillvoce
