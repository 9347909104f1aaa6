#include "platform/linux/x11/X11KeyGrab.h"

#include <cstdlib>

namespace quillvoce::x11::X11KeyGrab {

std::vector<std::uint16_t> withLocks(std::uint16_t modifiers, std::uint16_t numLockMask) {
    const auto lock = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK);
    return {modifiers, static_cast<std::uint16_t>(modifiers | lock),
            static_cast<std::uint16_t>(modifiers | numLockMask),
            static_cast<std::uint16_t>(modifiers | lock | numLockMask)};
}

bool take(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t keycode,
          std::span<const std::uint16_t> modifierSets) {
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t modifiers : modifierSets) {
        cookies.push_back(xcb_grab_key_checked(connection, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    }
    // Another client's grab of the same combination comes back as an access error.
    bool all = true;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            all = false;
            std::free(error);
        }
    }
    if (!all) {
        release(connection, root, keycode);
    }
    return all;
}

void release(xcb_connection_t* connection, xcb_window_t root, xcb_keycode_t keycode) {
    xcb_ungrab_key(connection, keycode, root, XCB_MOD_MASK_ANY);
    xcb_flush(connection);
}

} // namespace quillvoce::x11::X11KeyGrab
