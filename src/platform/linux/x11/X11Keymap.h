#pragma once

#include "platform/Key.h"

#include <cstdint>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace quillvoce::x11 {

// The server's keyboard layout as the key listener needs it: which Key each keycode is, which keycode
// types a given symbol, and which modifier bit Num Lock sets.
class X11Keymap {
  public:
    // Reads the keyboard and modifier mappings (two round trips). False when the server did not answer.
    bool load(xcb_connection_t* connection);

    Key keyOf(xcb_keycode_t keycode) const;

    // The first keycode with `keysym` on any of its levels; none when no key has it.
    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym) const;

    std::uint16_t numLockMask() const { return numLockMask_; }

  private:
    xcb_keycode_t minKeycode_ = 0;
    int keysymsPerKeycode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
    std::uint16_t numLockMask_ = XCB_MOD_MASK_2;
};

} // namespace quillvoce::x11
