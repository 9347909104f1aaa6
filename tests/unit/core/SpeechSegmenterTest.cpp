/*
 * Feeds made-up recordings, buffer by buffer, to a segmenter that proposes cuts inside pauses, and
 * compares the frame positions it returns. The traces are written in seconds and turned into equal
 * buffers, so the expected cuts can be worked out by hand.
 */
#include "core/SpeechSegmenter.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace quillvoce {
namespace {

// A stretch of the recording: so many 20 ms buffers (320 frames at 16 kHz) of speech or of pause.
struct Stretch {
    int buffers;
    bool speech;
};

// There are 50 buffers to a second. Adding 0.5 rounds to the nearest count, because the cast alone
// would turn a product just below 23 into 22.
Stretch speech(double seconds) {
    return {static_cast<int>(seconds * 50 + 0.5), true};
}
Stretch pause(double seconds) {
    return {static_cast<int>(seconds * 50 + 0.5), false};
}

// One segmenter sees the whole trace, so its speech count and position carry over between
// stretches. Cuts are frame positions from the start of the recording: in "two pauses" the second
// pause begins at 8.1 s, or frame 129,600, and 3,600 more gives 133,200.
std::vector<std::int64_t> cutsOf(const std::vector<Stretch>& trace) {
    SpeechSegmenter segmenter;
    std::vector<std::int64_t> cuts;
    for (const Stretch& stretch : trace) {
        for (int i = 0; i < stretch.buffers; ++i) {
            if (const std::optional<std::int64_t> cut = segmenter.add(320, stretch.speech)) {
                cuts.push_back(*cut);
            }
        }
    }
    return cuts;
}

TEST(SpeechSegmenterTest, CutsInTheMiddleOfTheFirstPausesAfterEnoughSpeech) {
    const struct {
        const char* name;
        std::vector<Stretch> trace;
        std::vector<std::int64_t> cuts;
    } cases[] = {
        {"no pause at all", {speech(20)}, {}},
        {"a pause too short", {speech(4), pause(0.44), speech(4)}, {}},
        // The pause reaches 0.45 s in its 23rd buffer; the cut lies 0.225 s into it (4 s + 3,600 frames).
        {"a pause just long enough", {speech(4), pause(0.46), speech(4)}, {67'600}},
        {"too little speech before the pause", {speech(2.9), pause(1), speech(1)}, {}},
        {"speech on both sides of a short gap counts together",
         {speech(2), pause(0.3), speech(1.5), pause(1)},
         {64'400}},
        {"two pauses", {speech(4), pause(0.6), speech(3.5), pause(0.5), speech(1)}, {67'600, 133'200}},
        {"a long pause cuts once", {speech(4), pause(3), speech(4)}, {67'600}},
        {"speech is counted afresh after a cut",
         {speech(4), pause(1), speech(2), pause(1), speech(2)},
         {67'600}},
        {"silence before the first words", {pause(2), speech(4)}, {}},
        {"a pause at the very end", {speech(5), pause(0.5)}, {83'600}},
        {"a pause at the very end, too short", {speech(5), pause(0.4)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cutsOf(c.trace), c.cuts);
    }
}

TEST(SpeechSegmenterTest, SpeechSinceTheLastCutIsCounted) {
    SpeechSegmenter segmenter;
    EXPECT_FALSE(segmenter.add(48'000, true));
    // An empty buffer neither cuts nor clears the speech counted so far.
    EXPECT_FALSE(segmenter.add(0, false));
    EXPECT_EQ(segmenter.speechSinceCut(), 48'000);
    // The cut lies 3,600 frames into the pause even though the pause arrives as one buffer of
    // 8,000. Exactly 48,000 frames of speech, 3 s, are enough.
    EXPECT_EQ(segmenter.add(8'000, false), 48'000 + 3'600);
    EXPECT_EQ(segmenter.speechSinceCut(), 0);
    EXPECT_FALSE(segmenter.add(1'600, true));
    EXPECT_EQ(segmenter.speechSinceCut(), 1'600);
}

} // namespace
} // namespace quillvoce
