#pragma once

#include "platform/AudioInput.h"

#include <vector>

namespace quillvoce {

// An audio input driven by the test: buffers are handed over on the calling thread, as the capture thread
// of a real backend would.
class FakeAudioInput final : public AudioInput {
  public:
    std::optional<InputFormat> format = InputFormat{"fake-mic", 16000.0, 1};
    bool startSucceeds = true;
    int starts = 0;
    // A buffer that a running capture is still handing over when a new one starts: a real backend's
    // earlier stream delivers it before the new stream replaces it.
    std::vector<float> inFlight;

    bool authorized() override { return format.has_value(); }
    std::optional<InputFormat> defaultInputFormat() override { return format; }

    bool start(const InputFormat&, BufferHandler onBuffer, ChangeHandler onChange) override {
        ++starts;
        if (onBuffer_ && !inFlight.empty()) {
            onBuffer_(inFlight);
        }
        if (!startSucceeds) {
            return false;
        }
        onBuffer_ = std::move(onBuffer);
        onChange_ = std::move(onChange);
        return true;
    }

    void stop() override {
        onBuffer_ = nullptr;
        onChange_ = nullptr;
    }

    bool capturing() const { return static_cast<bool>(onBuffer_); }

    void deliver(std::span<const float> interleaved) {
        if (onBuffer_) {
            onBuffer_(interleaved);
        }
    }

    void changeConfiguration() {
        if (onChange_) {
            onChange_();
        }
    }

  private:
    BufferHandler onBuffer_;
    ChangeHandler onChange_;
};

} // namespace quillvoce
