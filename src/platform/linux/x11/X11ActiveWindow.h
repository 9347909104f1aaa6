#pragma once

#include "platform/ActiveWindow.h"
#include "platform/linux/x11/XcbConnection.h"
#include "platform/linux/xdg/DesktopEntries.h"

namespace quillvoce::x11 {

// The focused window as the window manager announces it (_NET_ACTIVE_WINDOW), with its process, class
// and frame. Without an X server, or while a native Wayland window has the focus (the X server then has
// no active window), there is no frontmost application.
class X11ActiveWindow final : public ActiveWindow {
  public:
    X11ActiveWindow();

    std::optional<FrontmostApplication> frontmost() override;

  private:
    std::optional<WindowFrame> frame(xcb_window_t window);

    std::unique_ptr<XcbConnection> connection_;
    xdg::DesktopEntries entries_;
};

} // namespace quillvoce::x11
