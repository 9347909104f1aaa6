#pragma once

#include "platform/InputVolume.h"

#include <map>

namespace quillvoce {

// Input volumes held in memory: `defaultName` names the default input among `sources`.
class FakeInputVolume final : public InputVolume {
  public:
    std::map<std::string, SourceVolume> sources;
    std::string defaultName;
    int writes = 0;
    // The sound system refuses every change, settable or not.
    bool refuses = false;

    std::optional<SourceVolume> defaultSource() override {
        const auto found = sources.find(defaultName);
        return found == sources.end() ? std::nullopt : std::optional(found->second);
    }

    bool setLevel(const std::string& source, float level) override {
        const auto found = sources.find(source);
        if (found == sources.end() || !found->second.settable || refuses) {
            return false;
        }
        ++writes;
        found->second.level = level;
        return true;
    }
};

} // namespace quillvoce
