#pragma once

#include "platform/FloatingPanels.h"

namespace quillvoce {

// Floating panels where the compositor owns every window's look and place (Wayland, and the off-screen
// platform): everything is blended, and workspaces are not the application's to choose. On screen, a
// Wayland compositor gives the focus to every new window, ours too.
class WaylandFloatingPanels final : public FloatingPanels {
  public:
    explicit WaylandFloatingPanels(bool onScreen) : onScreen_(onScreen) {}

    bool blendsTranslucency() override { return true; }
    bool keepFocusAway() override { return !onScreen_; }
    void showOnAllWorkspaces(std::uintptr_t) override {}

  private:
    bool onScreen_;
};

} // namespace quillvoce
