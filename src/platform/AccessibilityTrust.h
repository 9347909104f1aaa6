#pragma once

namespace quillvoce {

// Whether the session lets Quillvoce see which application and field have the keyboard focus and send
// keystrokes to them; without it nothing can be pasted into other applications.
class AccessibilityTrust {
  public:
    virtual ~AccessibilityTrust() = default;
    virtual bool isTrusted() = 0;
    // Asks the session to let Quillvoce do so (where it can be switched on without the user's help) and
    // answers whether it does now.
    virtual bool requestTrust() = 0;
};

} // namespace quillvoce
