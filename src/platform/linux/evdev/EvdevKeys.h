#pragma once

#include "platform/Key.h"

#include <cstdint>

namespace quillvoce::evdev {

// The kernel's key codes (linux/input-event-codes.h) as the shortcuts name them.
namespace EvdevKeys {

// Key::other for every key the shortcuts do not name.
Key keyOf(std::uint16_t code);

// Keys of a keyboard, as opposed to the buttons of mice, pads and joysticks.
bool isKey(std::uint16_t code);

// A device is listened to when it has one of these: keys of the shortcuts, of which a keyboard or a
// key pad has at least one (a power button or a mouse has none).
bool isShortcutKey(std::uint16_t code);

// The buttons of mice and touch pads, whose clicks count as other input while the dictation key is down;
// a device with one of them is listened to as well.
bool isPointerButton(std::uint16_t code);

} // namespace EvdevKeys

} // namespace quillvoce::evdev
