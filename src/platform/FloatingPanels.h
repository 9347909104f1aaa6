#pragma once

#include <cstdint>

namespace quillvoce {

// How the window system treats the small floating status windows of this process (the overlay card).
// Main thread only.
class FloatingPanels {
  public:
    virtual ~FloatingPanels() = default;

    // Whether a compositor blends windows with what lies below them. Without one, pixels a window leaves
    // transparent show black, so a panel with rounded corners has to be cut to its shape instead.
    virtual bool blendsTranslucency() = 0;

    // Whether a panel can be shown without taking the keyboard focus from the application the user types
    // in. A plain Wayland window cannot: the compositor focuses it like any other.
    virtual bool keepFocusAway() { return true; }

    // Whether a panel must go past the window manager (placed and stacked by itself, never managed) to
    // keep out of the focus.
    virtual bool goPastTheWindowManager() { return false; }

    // Puts the native window, about to be shown, on every workspace and keeps it out of taskbars, pagers
    // and window switching. Called before every showing: a window manager forgets this on each hide.
    virtual void showOnAllWorkspaces(std::uintptr_t nativeWindow) = 0;
};

} // namespace quillvoce
