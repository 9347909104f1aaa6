#pragma once

#include "platform/DesktopNotifications.h"

#include <vector>

namespace quillvoce {

class FakeDesktopNotifications final : public DesktopNotifications {
  public:
    struct Shown {
        std::string text;
        std::optional<std::string> action;
        bool operator==(const Shown&) const = default;
    };

    bool isAvailable = true;
    // Every notification shown, in order; `open` is whether the last one is still on screen.
    std::vector<Shown> shown;
    bool open = false;

    bool available() override { return isAvailable; }
    void show(const std::string& text, const std::optional<std::string>& action) override {
        shown.push_back({text, action});
        open = true;
    }
    void close() override { open = false; }
};

} // namespace quillvoce
