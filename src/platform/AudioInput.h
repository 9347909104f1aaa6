#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quillvoce {

// The default microphone as the sound system offers it: which device, at which native rate and width.
struct InputFormat {
    std::string device;
    double sampleRate = 0.0;
    unsigned channels = 0;
};

// Capture of the default input. All calls come from one thread (the owner's); the handlers run on the
// backend's capture thread.
class AudioInput {
  public:
    // Interleaved float samples of the started format, `channels` per frame, whole frames only.
    using BufferHandler = std::function<void(std::span<const float> interleaved)>;
    // The default input changed, or the device being recorded went away (or the sound server with it).
    using ChangeHandler = std::function<void()>;

    virtual ~AudioInput() = default;

    // The sound server is reachable and offers a default input.
    virtual bool authorized() = 0;

    // Empty when there is no sound server or no default input.
    virtual std::optional<InputFormat> defaultInputFormat() = 0;

    // Records exactly `format.device` in that format as 32-bit floats. False when the capture cannot be
    // started; nothing runs then. Buffers, and a change, may arrive before this returns. A default input
    // that is no longer `format.device` when the capture starts counts as a change. Each capture reports
    // one change at most.
    virtual bool start(const InputFormat& format, BufferHandler onBuffer, ChangeHandler onChange) = 0;

    // Ends the capture. Once this returns no handler runs any more, and none is running.
    virtual void stop() = 0;
};

} // namespace quillvoce
