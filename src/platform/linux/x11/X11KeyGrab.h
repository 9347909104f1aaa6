#pragma once

#include <cstdint>
#include <span>
#include <vector>
#include <xcb/xcb.h>

namespace quillvoce::x11 {

// Passive grabs of one key on the root window: while held, presses of the key with the given modifiers
// go to this connection only, not to the focused application.
namespace X11KeyGrab {

// `modifiers` together with every combination of Caps Lock and Num Lock, which must not change what the
// shortcut does.
std::vector<std::uint16_t> withLocks(std::uint16_t modifiers, std::uint16_t numLockMask);

// Grabs `keycode` with each of `modifierSets` (a round trip). All or nothing: when another client
// holds any of them, none is kept and the answer is false.
bool take(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t keycode,
          std::span<const std::uint16_t> modifierSets);

// Gives back every grab of `keycode` this connection holds (sent at once).
void release(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t keycode);

} // namespace X11KeyGrab

} // namespace quillvoce::x11
