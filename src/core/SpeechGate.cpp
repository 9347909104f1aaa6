/*
 * Maps RMS amplitude to a meter level: 0.1 is -20 dB, giving 0.6.
 */
#include "SpeechGate.h"

#include <cmath>

namespace quillvoce::SpeechGate {

float meterLevel(float rms) {
    // Negated so that NaN also gives 0.
    if (!(rms > 0.0f)) {
        return 0.0f;
    }
    const float decibels = 20.0f * std::log10(rms);
    float level = (decibels + 50.0f) / 50.0f;
    if (level > 1.0f) {
        level = 1.0f;
    }
    return level < 0.0f ? 0.0f : level;
}

} // namespace quillvoce::SpeechGate
