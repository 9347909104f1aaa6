#pragma once

#include "platform/linux/x11/X11Keymap.h"

#include <X11/keysym.h>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
// WORKAROUND(x11): xcb/xkb.h names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

namespace quillvoce::test {

// Types on the X server through XTEST from a connection of its own, as xdotool does, at exact times:
// a key event can wait on the server for a given number of milliseconds after the previous one, so the
// timing of a gesture does not depend on how soon this process gets to send it.
class XTestKeyboard {
  public:
    XTestKeyboard() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) == 0) {
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
            keymap_.load(connection_);
        }
    }
    // Lets go of every key it still holds, and waits until the server has taken all it was sent (a
    // connection closed meanwhile loses its delayed events, which would leave keys down for the next test).
    ~XTestKeyboard() {
        for (const xcb_keycode_t keycode : down_) {
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, 0, XCB_WINDOW_NONE, 0, 0, 0);
        }
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        xcb_disconnect(connection_);
    }
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool isUp() const { return xcb_connection_has_error(connection_) == 0; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym) const { return keymap_.keycodeOf(keysym); }

    // `afterMs` after the previous event of this keyboard reached the server.
    void press(xcb_keysym_t keysym, std::uint32_t afterMs = 0) { send(XCB_KEY_PRESS, keysym, afterMs); }
    void release(xcb_keysym_t keysym, std::uint32_t afterMs = 0) { send(XCB_KEY_RELEASE, keysym, afterMs); }
    void tap(xcb_keysym_t keysym, std::uint32_t heldMs) {
        press(keysym);
        release(keysym, heldMs);
    }

    // From now on this connection types through the master keyboard paired with `pointerName` (a master
    // pointer), as a keyboard of its own would.
    bool typeThrough(std::string_view pointerName) {
        const auto devices = xcb_input_xi_query_device_reply(
            connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL_MASTER), nullptr);
        std::optional<xcb_input_device_id_t> pointer;
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); devices != nullptr && it.rem > 0;
             xcb_input_xi_device_info_next(&it)) {
            const std::string_view name(
                xcb_input_xi_device_info_name(it.data),
                static_cast<std::size_t>(xcb_input_xi_device_info_name_length(it.data)));
            if (name == pointerName) {
                pointer = it.data->deviceid;
            }
        }
        std::free(devices);
        if (!pointer) {
            return false;
        }
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_input_xi_set_client_pointer_checked(connection_, XCB_WINDOW_NONE, *pointer));
        std::free(error);
        return error == nullptr;
    }

    // Makes layout `index` of the keyboard's layouts the one in use, as the user's layout switch does (a
    // switch key typed through XTEST would not do: the server applies no group actions to fake keys), and
    // answers whether the server then has it.
    bool useLayout(std::uint8_t index) {
        std::free(
            xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr));
        std::free(xcb_request_check(
            connection_, xcb_xkb_latch_lock_state_checked(connection_, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                                                          static_cast<xcb_xkb_group_t>(index), 0, 0, 0)));
        xcb_xkb_get_state_reply_t* state = xcb_xkb_get_state_reply(
            connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        const bool inUse = state != nullptr && state->lockedGroup == index;
        std::free(state);
        return inUse;
    }

  private:
    void send(std::uint8_t type, xcb_keysym_t keysym, std::uint32_t afterMs) {
        if (afterMs > 0) {
            // WORKAROUND(x11): the server counts a fake event's delay from its idea of the current time,
            // which it updates only now and then; ungrabbing the keyboard (this connection holds no
            // grab) updates it, so the delay counts from the previous event.
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        }
        if (const auto keycode = keymap_.keycodeOf(keysym)) {
            xcb_test_fake_input(connection_, type, *keycode, afterMs, XCB_WINDOW_NONE, 0, 0, 0);
            xcb_flush(connection_);
            if (type == XCB_KEY_PRESS) {
                down_.insert(*keycode);
            } else {
                down_.erase(*keycode);
            }
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    x11::X11Keymap keymap_;
    std::set<xcb_keycode_t> down_;
};

} // namespace quillvoce::test
