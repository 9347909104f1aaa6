/*
 * Tracks speech and pauses by frame position to place cuts.
 */
#include "core/SpeechSegmenter.h"

namespace quillvoce {

std::optional<std::int64_t> SpeechSegmenter::add(std::int64_t frames, bool speech) {
    if (frames <= 0) {
        return std::nullopt;
    }
    const std::int64_t start = position_;
    position_ += frames;
    if (speech) {
        speechSinceCut_ += frames;
        pauseStart_.reset();
        cutInThisPause_ = false;
        return std::nullopt;
    }
    if (!pauseStart_) {
        pauseStart_ = start;
    }
    if (cutInThisPause_ || position_ - *pauseStart_ < pauseFrames || speechSinceCut_ < minSpeechFrames) {
        return std::nullopt;
    }
    cutInThisPause_ = true;
    speechSinceCut_ = 0;
    // With 48000 frames of speech and then silence, the cut is answered once position reaches
    // 55200 and lies at 51600, behind the current position.
    return *pauseStart_ + pauseFrames / 2;
}

} // namespace quillvoce
