/*
 * Checks the arithmetic that stops a recording at a fixed number of frames, and the measures that
 * decide whether it holds speech and how loud it shows on a meter. These are plain calculations on
 * numbers, so the cases concentrate on boundaries, overflow and NaN.
 */
#include "core/RecordingLimit.h"
#include "core/SpeechGate.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace quillvoce {
namespace {

TEST(RecordingLimit, FixesFiveMinutesAtSixteenKilohertz) {
    EXPECT_EQ(RecordingLimit::sampleRate, 16000.0);
    EXPECT_EQ(RecordingLimit::maxSeconds, 300.0);
    EXPECT_EQ(RecordingLimit::maxFrames, 4'800'000);
}

TEST(RecordingLimit, AllowsWhatStillFits) {
    constexpr std::int64_t max = RecordingLimit::maxFrames;
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t small = std::numeric_limits<std::int64_t>::min();
    // With 4'799'000 frames written, 1000 of the 4096 incoming still fit. A count already over the
    // limit gives 0, not a negative number. The rows with big and small would overflow a plain
    // written + incoming or max - written, which is undefined for signed integers.
    struct Case {
        std::int64_t written, incoming, max, allowed;
    } cases[] = {
        {0, 4096, max, 4096},   {4'799'000, 4096, max, 1000},
        {max, 4096, max, 0},    {max + 5, 4096, max, 0},
        {0, 0, max, 0},         {0, -7, max, 0},
        {small, big, max, big}, {small, 5, big, 5},
        {big, big, big, 0},     {0, big, max, max},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingLimit::framesAllowed(c.written, c.incoming, c.max), c.allowed)
            << c.written << " + " << c.incoming << " of " << c.max;
    }
}

TEST(RecordingLimit, FiveMinutesOfBuffersFillExactlyTheLimit) {
    std::int64_t written = 0;
    for (int i = 0; i < 4000; ++i) { // 4000 buffers of 1365 frames overshoot the limit
        // 3516 whole buffers make 4,799,340 frames; the next is cut to 660, and the rest add
        // nothing.
        written += RecordingLimit::framesAllowed(written, 1365, RecordingLimit::maxFrames);
    }
    EXPECT_EQ(written, RecordingLimit::maxFrames);
    EXPECT_EQ(static_cast<double>(written) / RecordingLimit::sampleRate, 300.0);
}

TEST(SpeechGate, NeedsAtLeastTheMinimumOfSpeech) {
    EXPECT_TRUE(SpeechGate::hasSpeech(0.35));
    EXPECT_TRUE(SpeechGate::hasSpeech(12));
    EXPECT_FALSE(SpeechGate::hasSpeech(0.3499));
    EXPECT_FALSE(SpeechGate::hasSpeech(0));
    // Every ordered comparison with NaN is false, so an unknown duration must come out as no
    // speech.
    EXPECT_FALSE(SpeechGate::hasSpeech(std::nan("")));
    EXPECT_EQ(SpeechGate::rmsThreshold, 0.016f);
}

TEST(SpeechGate, MapsLoudnessToTheMeter) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The levels between the ends follow 1 + 20 * log10(rms) / 50, a scale of 50 decibels: an rms
    // of 0.1 is -20 dB and gives 0.6. Zero and negative input have no finite logarithm, yet must
    // give 0.
    struct Case {
        float rms, level;
    } cases[] = {
        {2.0f, 1.0f},     {1.0f, 1.0f},   {0.5f, 0.8796f}, {0.1f, 0.6f},  {0.016f, 0.2816f}, {0.01f, 0.2f},
        {0.00316f, 0.0f}, {0.001f, 0.0f}, {0.0f, 0.0f},    {-1.0f, 0.0f}, {nan, 0.0f},       {inf, 1.0f},
    };
    for (const auto& c : cases) {
        // The expected levels are written to four decimals, so the tolerance is half a unit of the
        // last one.
        EXPECT_NEAR(SpeechGate::meterLevel(c.rms), c.level, 5e-5) << "rms " << c.rms;
    }
}

} // namespace
} // namespace quillvoce
