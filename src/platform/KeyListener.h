#pragma once

#include "platform/Key.h"

#include <functional>

namespace quillvoce {

// One key going down or up, from any keyboard, whichever application has the focus.
struct KeyEvent {
    Key key = Key::other;
    bool down = false;
    // A press of a key that is already down (the keyboard repeating it).
    bool autoRepeat = false;
    // Kept from the focused application: a press of a shortcut this listener has taken, or any key while
    // that shortcut is held.
    bool taken = false;
    // The modifier keys down at this moment, the key itself not counted.
    ModifierSet held;
    // When the key moved, as near as the listener can tell: seconds of the monotonic clock
    // (CLOCK_MONOTONIC), never later than when the event was read.
    double at = 0;
};

// The desktop's keyboard as a whole: every key of every keyboard, and two shortcuts that can be taken
// from the focused application (Control-Alt-Space always, Escape while asked). A click of a pointer
// button or a turn of a scroll wheel comes as a press of `Key::other`: Control+click is not Control alone.
// Listens on a thread of its own; the handlers run there, never on the caller's thread. The other calls come
// from one thread.
class KeyListener {
  public:
    struct Handlers {
        std::function<void(const KeyEvent&)> onKey;
        // Key events may have been lost (the keyboard went away with keys down, the system dropped
        // events): whatever was going on is over.
        std::function<void()> onInterrupted;
        // After each attempt to take a shortcut (`Key::space` for Control-Alt-Space, `Key::escape`) or
        // to give it back: whether it is taken now. False after an attempt to take it means that another
        // application holds it.
        std::function<void(Key shortcut, bool taken)> onShortcutTaken;
    };

    virtual ~KeyListener() = default;

    // Starts listening. False when the session offers no way to listen (no X display, no readable
    // keyboard device); true when listening, also when it already was (the handlers stay the first).
    virtual bool start(Handlers handlers) = 0;

    // Whether this listener can keep key presses from the focused application. Without it every press
    // reaches the application and no event is `taken`.
    virtual bool canTakeKeys() const = 0;

    // Whether presses of `key` reach this listener at all (Fn only where a keyboard reports it).
    virtual bool canSee(Key key) const = 0;

    // Takes Escape from the focused application from now on, or gives it back. May be called before
    // start(); it applies once listening.
    virtual void takeEscape(bool take) = 0;

    // Listens to every keyboard anew and takes the shortcuts again (after the computer woke up).
    virtual void rearm() = 0;
};

} // namespace quillvoce
