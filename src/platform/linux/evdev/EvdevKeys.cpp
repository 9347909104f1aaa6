/*
 * Sorts kernel key codes by plain comparisons, with no state: keyOf turns a code into a shortcut
 * key, isShortcutKey builds on it, and the other two tests split keyboard keys from buttons by
 * code range.
 */
#include "platform/linux/evdev/EvdevKeys.h"

#include <linux/input-event-codes.h>

namespace quillvoce::evdev::EvdevKeys {

Key keyOf(std::uint16_t code) {
    switch (code) {
    case KEY_SPACE:
        return Key::space;
    case KEY_ESC:
        return Key::escape;
    case KEY_LEFTSHIFT:
    case KEY_RIGHTSHIFT:
        return Key::shift;
    case KEY_LEFTCTRL:
        return Key::control;
    case KEY_RIGHTCTRL:
        return Key::rightControl;
    case KEY_LEFTALT:
    case KEY_RIGHTALT:
        return Key::alt;
    case KEY_LEFTMETA:
    case KEY_RIGHTMETA:
        return Key::super;
    // The key beside Right Ctrl is KEY_COMPOSE on PC keyboards; some report KEY_MENU.
    case KEY_COMPOSE:
    case KEY_MENU:
        return Key::menu;
    case KEY_SCROLLLOCK:
        return Key::scrollLock;
    case KEY_PAUSE:
        return Key::pause;
    case KEY_FN:
        return Key::fn;
    default:
        break;
    }
    // This needs f13 to f24 to stand in Key in the kernel's order without gaps: KEY_F15 is two
    // past KEY_F13, so it becomes the value two past Key::f13.
    if (code >= KEY_F13 && code <= KEY_F24) {
        return static_cast<Key>(static_cast<unsigned>(Key::f13) + (code - KEY_F13));
    }
    return Key::other;
}

bool isKey(std::uint16_t code) {
    // Button codes lie in blocks between key codes, so one upper limit would lose the keys from
    // KEY_OK upwards.
    const bool button = (code >= BTN_MISC && code < KEY_OK) ||
                        (code >= BTN_DPAD_UP && code <= BTN_DPAD_RIGHT) || code >= BTN_TRIGGER_HAPPY;
    return code > KEY_RESERVED && code <= KEY_MAX && !button;
}

bool isShortcutKey(std::uint16_t code) {
    return keyOf(code) != Key::other;
}

bool isPointerButton(std::uint16_t code) {
    return code >= BTN_MOUSE && code <= BTN_TASK;
}

} // namespace quillvoce::evdev::EvdevKeys
