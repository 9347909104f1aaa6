#pragma once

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
    // The window belongs to a terminal emulator, which pastes with Control+Shift+V.
    bool terminal = false;
    // None when the window's geometry cannot be read.
    std::optional<WindowFrame> frame;
};

// Which application the user is working in. Called from the main thread; answers at once (it asks only the
// window system, never the application).
class ActiveWindow {
  public:
    virtual ~ActiveWindow() = default;

    // None when no window has the focus, or when the focused window is out of reach (a native Wayland
    // window, or no window system at all).
    virtual std::optional<FrontmostApplication> frontmost() = 0;
};

} // namespace quillvoce
