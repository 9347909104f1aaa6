#include "app/audio/AudioConverter.h"

#include "Tones.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace quillvoce {
namespace {

using test::interleavedTones;
using test::Tone;

// Feeds `samples` in buffers of `framesPerBuffer` and collects everything the converter gives.
std::vector<float> convertInBuffers(AudioConverter& converter, const std::vector<float>& samples,
                                    unsigned channels, std::size_t framesPerBuffer) {
    std::vector<float> all;
    std::vector<float> output;
    for (std::size_t start = 0; start < samples.size(); start += framesPerBuffer * channels) {
        const std::size_t count = std::min(framesPerBuffer * channels, samples.size() - start);
        EXPECT_TRUE(converter.convert(std::span(samples).subspan(start, count), output));
        all.insert(all.end(), output.begin(), output.end());
    }
    return all;
}

TEST(AudioConverter, RefusesInputItCannotConvert) {
    const struct {
        double rate;
        unsigned channels;
    } cases[] = {
        {0.0, 2},
        {-48000.0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {std::numeric_limits<double>::infinity(), 1},
        {48000.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AudioConverter::make(c.rate, c.channels), nullptr)
            << c.rate << " Hz, " << c.channels << " ch";
    }
}

// Every channel counts the same, whatever the rate and width: the output carries each channel's tone at
// its amplitude divided by the number of channels.
TEST(AudioConverter, AveragesAllChannelsAndResamplesTo16k) {
    const struct {
        double rate;
        std::vector<Tone> channels;
    } cases[] = {
        {48000.0, {{440.0, 0.5f}, {1000.0, 0.25f}}},
        {44100.0, {{300.0, 0.3f}, {700.0, 0.3f}, {1200.0, 0.6f}}},
        {16000.0, {{500.0, 0.8f}}},
        {8000.0, {{250.0, 0.4f}, {3000.0, 0.2f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels.size() << " channels");
        const auto channels = static_cast<unsigned>(c.channels.size());
        auto converter = AudioConverter::make(c.rate, channels);
        ASSERT_NE(converter, nullptr);
        const double seconds = 2.0;
        const auto output =
            convertInBuffers(*converter, interleavedTones(c.channels, c.rate, seconds), channels, 960);

        // What the resampler holds back at the end stays inside it: at most a few hundred frames.
        EXPECT_LE(output.size(), 32000u);
        EXPECT_GE(output.size(), 32000u - 1000u);
        // One second from the middle, away from the filter's start.
        const auto middle = std::span(output).subspan(8000, 16000);
        for (const auto& tone : c.channels) {
            EXPECT_NEAR(test::toneAmplitude(middle, 16000.0, tone.frequency), tone.amplitude / channels,
                        0.01 * tone.amplitude / channels)
                << tone.frequency << " Hz";
        }
    }
}

TEST(AudioConverter, OutputDoesNotDependOnHowTheInputIsCut) {
    const auto input = interleavedTones({{440.0, 0.5f}, {1000.0, 0.25f}}, 48000.0, 1.0);
    std::vector<std::vector<float>> outputs;
    for (const std::size_t framesPerBuffer : {48000u, 960u, 4096u, 7u}) {
        auto converter = AudioConverter::make(48000.0, 2);
        ASSERT_NE(converter, nullptr);
        outputs.push_back(convertInBuffers(*converter, input, 2, framesPerBuffer));
    }
    for (std::size_t i = 1; i < outputs.size(); ++i) {
        ASSERT_EQ(outputs[i].size(), outputs[0].size()) << "cut " << i;
        for (std::size_t frame = 0; frame < outputs[0].size(); ++frame) {
            ASSERT_NEAR(outputs[i][frame], outputs[0][frame], 1e-6f) << "cut " << i << ", frame " << frame;
        }
    }
}

// The recorder's tests rely on this: 16 kHz mono input comes out sample for sample.
TEST(AudioConverter, LeavesSixteenKilohertzMonoUntouched) {
    auto converter = AudioConverter::make(16000.0, 1);
    ASSERT_NE(converter, nullptr);
    const std::vector<float> input{0.016f, -0.0161f, 0.5f, -1.0f, 0.0f, 1e-7f};
    std::vector<float> output;
    ASSERT_TRUE(converter->convert(input, output));
    EXPECT_EQ(output, input);
    ASSERT_TRUE(converter->convert({}, output));
    EXPECT_TRUE(output.empty());
}

} // namespace
} // namespace quillvoce
