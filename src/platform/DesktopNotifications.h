#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quillvoce {

// The desktop's notifications, for what the program has to say where it cannot show a window of its own.
// One at a time: each shown notification takes the place of the one before. Main thread only.
class DesktopNotifications {
  public:
    virtual ~DesktopNotifications() = default;

    // Whether the desktop shows notifications at all.
    virtual bool available() = 0;
    // Shows `text` until close(); `action`, when given, names its one button, which calls onAction.
    virtual void show(const std::string& text, const std::optional<std::string>& action) = 0;
    // Takes the shown notification away; nothing when none is shown.
    virtual void close() = 0;

    std::function<void()> onAction = [] {};
};

} // namespace quillvoce
