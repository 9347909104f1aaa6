#pragma once

namespace quillvoce {

// The settings window as the application opens it: made on first need, then kept for the life of the
// process; closing it only hides it.
class SetupWindow {
  public:
    virtual ~SetupWindow() = default;
    // Shows it in front of the other windows, with the keyboard.
    virtual void show() = 0;
    // Whether it is the window that has the keyboard.
    virtual bool isKeyWindow() const = 0;
};

} // namespace quillvoce
