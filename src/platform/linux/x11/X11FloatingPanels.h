#pragma once

#include "platform/FloatingPanels.h"

#include <array>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace quillvoce::x11 {

// Floating panels on an X server, through the application's own connection: the compositor is the owner
// of the screen's _NET_WM_CM_S<n> selection, and the workspace hints are the EWMH window states, set
// before the window is mapped as the window manager reads them then. On XWayland the Wayland compositor is
// the window manager, and it gives the focus to every window it manages: there the panel goes past it, as
// menus and tooltips do.
class X11FloatingPanels final : public FloatingPanels {
  public:
    // None when the application does not run on an X server.
    static std::unique_ptr<X11FloatingPanels> forApplication();

    bool blendsTranslucency() override;
    bool goPastTheWindowManager() override { return xwayland_; }
    void showOnAllWorkspaces(std::uintptr_t nativeWindow) override;

  private:
    enum Atom { compositorSelection, wmState, sticky, skipTaskbar, skipPager, wmDesktop, atomCount };

    X11FloatingPanels(xcb_connection_t* connection, int screen);

    xcb_connection_t* connection_;
    std::array<std::uint32_t, atomCount> atoms_{};
    bool xwayland_ = false;
};

} // namespace quillvoce::x11
