#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillvoce {

// What a finished recording left behind.
struct RecordingResult {
    QString path;                // the WAV file written
    double seconds = 0.0;        // frames written / 16000
    double speechSeconds = 0.0;  // frames of buffers above the speech threshold / 16000
    double loudestDBFS = -120.0; // of the loudest buffer; -120.0 when every buffer was digital silence
    // Why the file ends before the capture did (a full disk), as the outcome says it; none when it does not.
    std::optional<QString> cutShort;
    // The frames at which segments ended, at pauses between sentences (SpeechSegmenter), in order.
    std::vector<std::int64_t> segmentEnds;
    // Speech after the last segment's end (the whole recording's without one), as speechSeconds counts it.
    double tailSpeechSeconds = 0.0;

    bool operator==(const RecordingResult&) const = default;
};

} // namespace quillvoce
