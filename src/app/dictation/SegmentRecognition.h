#pragma once

#include "app/audio/RecordingResult.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/runtime/ResultTask.h"
#include "app/runtime/TaskHandle.h"
#include "app/settings/RecognitionLanguage.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <optional>

namespace quillvoce {

// The segments of one long dictation, recognised while the user goes on speaking: each one's WAV is cut
// from the recording into the dictation's folder beside it and recognised by the engine with the
// dictation's model, language and dictionary, one at a time and in order. When the recording has stopped,
// finish() recognises the rest after the last segment and joins the texts.
//
// Owned by the coordinator for one dictation. Destroying it cancels the run under way; the files go with
// the dictation's folder. Main thread only.
class SegmentRecognition : public QObject {
    Q_OBJECT

  public:
    SegmentRecognition(WhisperCLIEngine& engine, QString sessionDir, QString recording, QString model,
                       RecognitionLanguage language, QStringList vocabulary);
    ~SegmentRecognition() override;

    // A segment of the recording ends at `endFrame`: its file is written and queued. An end handed over
    // already is passed over (the recorder reports each as it comes and again in its result).
    void segmentEnded(std::int64_t endFrame);

    // After the recording has stopped: waits for the segments (those of `recording` not handed over yet
    // included), recognises what follows the last one where it holds speech, and answers the texts joined
    // by spaces, or the first failure, which stops everything after it.
    ResultTask<QString> finish(RecordingResult recording, CancellationToken token);

  signals:
    // The queue has run empty, or stopped at a failure; also when this object goes.
    void drained();

  private:
    void runNext();
    ResultTask<void> recognise(QString audio, CancellationToken token);

    WhisperCLIEngine& engine_;
    QString sessionDir_;
    QString recording_;
    QString model_;
    RecognitionLanguage language_;
    QStringList vocabulary_;
    std::int64_t lastEnd_ = 0;
    int written_ = 0;
    std::deque<QString> queued_;
    bool running_ = false;
    QStringList texts_;
    std::optional<Error> failure_;
    TaskHandle<void> run_;
};

} // namespace quillvoce
