#pragma once

#include "platform/FloatingPanels.h"

namespace quillvoce {

// Floating panels where the compositor owns every window's look and place (Wayland, and the off-screen
// platform): everything is blended, and workspaces are not the application's to choose.
class WaylandFloatingPanels final : public FloatingPanels {
  public:
    bool blendsTranslucency() override { return true; }
    void showOnAllWorkspaces(std::uintptr_t) override {}
};

} // namespace quillvoce
