#pragma once

#include "platform/InputVolume.h"

#include <QString>
#include <memory>
#include <optional>

namespace quillvoce {

class DefaultsDatabase;

// The input volume of the default microphone when it was read, and the level the user saved for it.
// The device is named by its sound-server source name, which stays the same across restarts and
// replugging, so it serves as the device's unique identifier too.
class MicrophoneVolume {
  public:
    static inline const QString savedLevelsKey = QStringLiteral("savedInputVolumeByDevice");

    // The default input, when its volume can be set and reads between 0 and 1.
    static std::optional<MicrophoneVolume> current(std::shared_ptr<InputVolume> system);

    const QString& device() const { return device_; }
    float level() const { return level_; }

    std::optional<QString> deviceUID() const;
    std::optional<double> savedLevel(const DefaultsDatabase& defaults) const;

    // Sets the device's volume, clamped to 0...1. False for a level that is not finite, when the default
    // input is no longer this device, or when the sound system refuses.
    bool setLevel(double level) const;
    // Sets the level and, when that worked, remembers it for this device.
    bool save(double level, DefaultsDatabase& defaults) const;

    bool operator==(const MicrophoneVolume& other) const {
        return device_ == other.device_ && level_ == other.level_;
    }

  private:
    MicrophoneVolume(std::shared_ptr<InputVolume> system, QString device, float level);

    std::shared_ptr<InputVolume> system_;
    QString device_;
    float level_;
};

} // namespace quillvoce
