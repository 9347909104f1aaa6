#pragma once

#include "platform/PasteGesture.h"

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

    // Sends the keys of `gesture` to the focused window, each the key that gives it in the user's current
    // keyboard layout. False when keystrokes cannot be sent at all.
    virtual bool sendPaste(PasteGesture gesture) = 0;

    // The user said no when the desktop asked whether Quillvoce may send keystrokes (so sendPaste sends
    // none); the next paste asks again.
    virtual bool refusedByUser() { return false; }
};

} // namespace quillvoce
