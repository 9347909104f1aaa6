#pragma once

namespace quillvoce::SpeechGate {

// Root-mean-square amplitude (full scale 1.0) above which a buffer counts as speech, about -35.9 dBFS.
inline constexpr float rmsThreshold = 0.016f;
inline constexpr double minSpeechSeconds = 0.35;

// Written as "at least" so that NaN does not pass.
constexpr bool hasSpeech(double speechSeconds) {
    return speechSeconds >= minSpeechSeconds;
}

// Meter level 0...1: -50 dBFS and below map to 0, 0 dBFS to 1, linear in decibels.
float meterLevel(float rms);

} // namespace quillvoce::SpeechGate
