#pragma once

#include "core/RecordingLimit.h"

#include <memory>
#include <span>
#include <vector>

struct soxr;

namespace quillvoce {

// Turns captured audio of any rate and width into the 16 kHz mono float samples that are recorded: the
// channels are averaged first, then resampled by libsoxr at high quality. The resampler keeps its state
// from one buffer to the next, so the frames its filter holds back come out with later buffers.
class AudioConverter {
  public:
    // Empty when this input cannot be converted.
    static std::unique_ptr<AudioConverter> make(double inputRate, unsigned channels);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // Converts one buffer of interleaved frames; `output` receives what the resampler gives for it
    // (possibly nothing). False when the resampler fails.
    bool convert(std::span<const float> interleaved, std::vector<float>& output);

  private:
    AudioConverter(soxr* resampler, double inputRate, unsigned channels);

    soxr* resampler_;
    double ratio_;
    unsigned channels_;
    std::vector<float> mono_;
};

} // namespace quillvoce
