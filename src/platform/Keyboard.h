#pragma once

namespace quillvoce {

// Synthetic keystrokes into the focused application, and what the keyboard is doing now. Called from the
// main thread; answers at once.
class Keyboard {
  public:
    virtual ~Keyboard() = default;

    // Another program holds the whole keyboard (a password prompt does), so typed keys go to it only.
    virtual bool secureInputEnabled() = 0;

    // Some modifier key (Shift, Control, Alt, Super, AltGr...) is held down by the user right now.
    virtual bool modifiersHeld() = 0;

    // Sends Control+V (Control+Shift+V with `shift`) to the focused window, using the key that gives V in
    // the user's current keyboard layout. False when keystrokes cannot be sent at all.
    virtual bool sendPaste(bool shift) = 0;
};

} // namespace quillvoce
