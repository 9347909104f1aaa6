#pragma once

#include "platform/PasteGesture.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillvoce {

// A window's outer frame (decorations included) in the window system's coordinates: origin at the top-left
// corner of the screen, y growing downwards.
struct WindowFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const WindowFrame&) const = default;
};

// The application that owns the window with the keyboard focus.
struct FrontmostApplication {
    std::int32_t pid = 0;
    // The name people know it by; none when it has none.
    std::optional<std::string> name;
    // A stable identifier of the application (its desktop entry, else its window class); none when it has
    // none.
    std::optional<std::string> identifier;
    // Set when the window belongs to a known terminal emulator: the keys that paste in it.
    std::optional<PasteGesture> terminal;
    // None when the window's geometry cannot be read.
    std::optional<WindowFrame> frame;
    // The window that has the focus, as the window system names it (another window of the same
    // application has another name); 0 where the window system does not tell.
    std::uint64_t window = 0;
};

// Which application the user is working in. Called from the main thread; answers at once (it asks only the
// window system, never the application).
class ActiveWindow {
  public:
    virtual ~ActiveWindow() = default;

    // None when no window has the focus, or when the focused window is out of reach (a native Wayland
    // window, or no window system at all).
    virtual std::optional<FrontmostApplication> frontmost() = 0;

    // False where windows of some kind are out of its sight (native windows of a Wayland compositor that
    // lists none to its clients): there, no answer does not mean that no window has the focus.
    virtual bool seesEveryWindow() { return true; }
};

} // namespace quillvoce
