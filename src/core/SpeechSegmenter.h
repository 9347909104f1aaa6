#pragma once

#include <cstdint>
#include <optional>

namespace quillvoce {

// Where a long dictation can be cut into segments that are recognised while the user goes on speaking:
// at a pause between sentences. Fed the recording buffer by buffer, each marked speech or not by the
// speech gate's threshold, it answers a cut once a pause has lasted pauseFrames after at least
// minSpeechFrames of speech since the last cut. The cut lies in the middle of the pause's first
// pauseFrames, so that neither side clips a word; one pause gives at most one cut.
//
// Measured on real speech (jfk.wav) and on espeak-ng's sentences in 20 ms buffers: the gaps inside a
// phrase last up to 0.32 s, the breaks between phrases 0.5 s and more.
class SpeechSegmenter {
  public:
    // 0.45 s at 16 kHz.
    static constexpr std::int64_t pauseFrames = 7'200;
    // 3 s of speech at 16 kHz: less is not worth a run of the recogniser of its own.
    static constexpr std::int64_t minSpeechFrames = 48'000;

    // Adds `frames` frames of the recording. The frame (counted from the recording's start) at which a
    // segment ends, when these frames complete a pause long enough after enough speech.
    std::optional<std::int64_t> add(std::int64_t frames, bool speech);

    // Frames of speech since the last cut (since the start before the first).
    std::int64_t speechSinceCut() const { return speechSinceCut_; }

  private:
    std::int64_t position_ = 0;
    std::int64_t speechSinceCut_ = 0;
    // Where the pause going on now began.
    std::optional<std::int64_t> pauseStart_;
    bool cutInThisPause_ = false;
};

} // namespace quillvoce
