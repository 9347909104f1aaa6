#pragma once

#include <optional>
#include <string>

namespace quillvoce {

// The volume of the default input as the sound system reports it.
struct SourceVolume {
    std::string source;    // the device's stable name
    float level = 0.0f;    // channel average, 1.0 is the device's nominal full volume (may report more)
    bool settable = false; // the device accepts volume changes
};

// Reading and setting the input volume of capture devices. Called from the owner's thread only.
class InputVolume {
  public:
    virtual ~InputVolume() = default;

    // Empty when there is no sound server or no default input.
    virtual std::optional<SourceVolume> defaultSource() = 0;

    // Sets every channel of the named device to `level` (0...1). True when the sound system accepted it.
    virtual bool setLevel(const std::string& source, float level) = 0;
};

} // namespace quillvoce
