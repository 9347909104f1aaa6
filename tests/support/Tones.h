#pragma once

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace quillvoce::test {

struct Tone {
    double frequency;
    float amplitude;
};

// Interleaved float frames in which channel c carries the sine tones[c].
inline std::vector<float> interleavedTones(const std::vector<Tone>& tones, double rate, double seconds) {
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> samples(frames * tones.size());
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (std::size_t channel = 0; channel < tones.size(); ++channel) {
            const double phase =
                2.0 * std::numbers::pi * tones[channel].frequency * static_cast<double>(frame) / rate;
            samples[frame * tones.size() + channel] =
                tones[channel].amplitude * static_cast<float>(std::sin(phase));
        }
    }
    return samples;
}

// The amplitude of the sine at `frequency` in `samples` (Goertzel), for a span holding many periods.
inline double toneAmplitude(std::span<const float> samples, double sampleRate, double frequency) {
    const double omega = 2.0 * std::numbers::pi * frequency / sampleRate;
    double real = 0.0;
    double imaginary = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        real += samples[i] * std::cos(omega * static_cast<double>(i));
        imaginary -= samples[i] * std::sin(omega * static_cast<double>(i));
    }
    return 2.0 * std::hypot(real, imaginary) / static_cast<double>(samples.size());
}

} // namespace quillvoce::test
