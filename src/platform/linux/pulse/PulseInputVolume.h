#pragma once

#include "platform/InputVolume.h"
#include "platform/linux/pulse/PulseConnection.h"

#include <memory>

namespace quillvoce::pulse {

// Source volumes through PulseAudio (and pipewire-pulse). A level is the channel average over
// PA_VOLUME_NORM; setting one sets every channel to it.
class PulseInputVolume final : public InputVolume {
  public:
    std::optional<SourceVolume> defaultSource() override;
    bool setLevel(const std::string& source, float level) override;

  private:
    PulseConnection* connection();

    std::unique_ptr<PulseConnection> connection_;
};

} // namespace quillvoce::pulse
