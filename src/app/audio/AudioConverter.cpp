#include "app/audio/AudioConverter.h"

#include <cmath>
#include <soxr.h>

namespace quillvoce {

namespace {

// Room for what the resampler may hand out beyond the exact ratio.
constexpr std::size_t spareFrames = 64;

} // namespace

std::unique_ptr<AudioConverter> AudioConverter::make(double inputRate, unsigned channels) {
    if (!std::isfinite(inputRate) || inputRate <= 0.0 || channels == 0) {
        return nullptr;
    }
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // The same filter computed in smaller transform blocks, so that the first 20 ms of 48 kHz input
    // already give output (with the default blocks the first output waits for the second buffer).
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    runtime.log2_min_dft_size = 8;
    runtime.log2_large_dft_size = 10;
    soxr_t resampler = soxr_create(inputRate, RecordingLimit::sampleRate, 1, &error, &io, &quality, &runtime);
    if (resampler == nullptr || error != nullptr) {
        soxr_delete(resampler);
        return nullptr;
    }
    return std::unique_ptr<AudioConverter>(new AudioConverter(resampler, inputRate, channels));
}

AudioConverter::AudioConverter(soxr* resampler, double inputRate, unsigned channels)
    : resampler_(resampler), ratio_(RecordingLimit::sampleRate / inputRate), channels_(channels) {}

AudioConverter::~AudioConverter() {
    soxr_delete(resampler_);
}

bool AudioConverter::convert(std::span<const float> interleaved, std::vector<float>& output) {
    output.clear();
    const std::size_t frames = interleaved.size() / channels_;
    if (frames == 0) {
        return true;
    }
    mono_.resize(frames);
    const float scale = 1.0f / static_cast<float>(channels_);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const float* samples = &interleaved[frame * channels_];
        float sum = 0.0f;
        for (unsigned channel = 0; channel < channels_; ++channel) {
            sum += samples[channel];
        }
        mono_[frame] = sum * scale;
    }

    // Every input frame goes in exactly once; the output grows until the resampler has nothing more.
    const std::size_t room = static_cast<std::size_t>(static_cast<double>(frames) * ratio_) + spareFrames;
    std::size_t consumed = 0;
    for (;;) {
        const std::size_t produced = output.size();
        output.resize(produced + room);
        std::size_t taken = 0;
        std::size_t given = 0;
        if (soxr_process(resampler_, mono_.data() + consumed, frames - consumed, &taken,
                         output.data() + produced, room, &given) != nullptr) {
            output.clear();
            return false;
        }
        consumed += taken;
        output.resize(produced + given);
        if (consumed == frames && given < room) {
            return true;
        }
        if (taken == 0 && given == 0) {
            return consumed == frames; // stalled with input left: give up rather than loop forever
        }
    }
}

} // namespace quillvoce
