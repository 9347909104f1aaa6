#pragma once

#include "platform/SystemBeep.h"

#include <memory>

struct ca_context;

namespace quillvoce {

namespace x11 {
class XcbConnection;
}

// The desktop's warning sound: the sound theme's "bell" event played through the sound server
// (libcanberra, as the desktops' own bells are), or where that cannot play (no sound server, no sound
// theme) the X server's bell. Main thread only.
class DesktopBell final : public SystemBeep {
  public:
    enum class Rang { sound, xBell, nothing };

    DesktopBell();
    ~DesktopBell() override;
    DesktopBell(const DesktopBell&) = delete;
    DesktopBell& operator=(const DesktopBell&) = delete;

    void beep() override;
    // beep(), telling how it rang.
    Rang ring();

  private:
    ca_context* sound_ = nullptr;
    std::unique_ptr<x11::XcbConnection> display_;
};

} // namespace quillvoce
