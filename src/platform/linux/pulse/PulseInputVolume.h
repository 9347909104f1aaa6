#pragma once

#include "platform/InputVolume.h"
#include "platform/linux/pulse/PulseServer.h"

#include <memory>

namespace quillvoce::pulse {

// Source volumes through PulseAudio (and pipewire-pulse). A level is the channel average over
// PA_VOLUME_NORM; setting one sets every channel to it.
class PulseInputVolume final : public InputVolume {
  public:
    explicit PulseInputVolume(std::shared_ptr<PulseServer> server) : server_(std::move(server)) {}

    std::optional<SourceVolume> defaultSource() override;
    bool setLevel(const std::string& source, float level) override;

  private:
    std::shared_ptr<PulseServer> server_;
};

} // namespace quillvoce::pulse
