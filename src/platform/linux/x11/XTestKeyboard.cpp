/*
 * Types the paste shortcut into the focused window as fake XTEST key events, and tells whether
 * another program holds the keyboard or a modifier is down. The constructor opens one X connection
 * for these requests; without it both queries answer false and sendPaste() fails. Pasting also
 * needs the xkb context, which is created only when the XKB setup succeeds, while the two queries
 * work without it. The application's own connection is merely borrowed, to register it with
 * KeyboardGrabbers, and is not closed here.
 */
#include "platform/linux/x11/XTestKeyboard.h"

#include "platform/linux/keyboard/PasteChord.h"
#include "platform/linux/x11/KeyboardGrabbers.h"
#include "platform/linux/x11/SentKeystrokes.h"

#include <QGuiApplication>
#include <vector>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

namespace quillvoce::x11 {

namespace {

using Keymap = std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>;

} // namespace

XTestKeyboard::XTestKeyboard() : connection_(XcbConnection::open()) {
    if (!connection_) {
        return;
    }
    probeWindow_ = xcb_generate_id(connection_->get());
    xcb_create_window(connection_->get(), XCB_COPY_FROM_PARENT, probeWindow_, connection_->root(), 0, 0, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // xcb only queues requests, so the flush is what sends off the window's creation; it does not
    // wait for an answer.
    xcb_flush(connection_->get());
    // Qt's menus grab the keyboard through the application's connection.
    if (const auto* x11 =
            qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        applicationConnection_ = x11->connection();
        KeyboardGrabbers::shared().add(applicationConnection_);
    }
    // On failure context_ stays null, which sendPaste() takes as "cannot paste".
    if (xkb_x11_setup_xkb_extension(connection_->get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                    XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                    nullptr, nullptr, nullptr, nullptr) == 1) {
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        keyboardDevice_ = xkb_x11_get_core_keyboard_device_id(connection_->get());
    }
}

XTestKeyboard::~XTestKeyboard() {
    // Set only where the constructor called add(), so each registration is taken back once.
    if (applicationConnection_ != nullptr) {
        KeyboardGrabbers::shared().remove(applicationConnection_);
    }
    if (context_ != nullptr) {
        xkb_context_unref(context_);
    }
}

bool XTestKeyboard::secureInputEnabled() {
    return connection_ &&
           KeyboardGrabbers::shared().anotherProgramHoldsTheKeyboard(connection_->get(), probeWindow_);
}

bool XTestKeyboard::modifiersHeld() {
    if (!connection_) {
        return false;
    }
    xcb_connection_t* c = connection_->get();
    const auto mapping = xcbReply(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    const auto keys = xcbReply(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!mapping || !keys) {
        return false;
    }
    const xcb_keycode_t* modifierKeys = xcb_get_modifier_mapping_keycodes(mapping.get());
    // The mapping is a table of eight rows, one per modifier bit, each perModifier keycodes wide.
    const int perModifier = mapping->keycodes_per_modifier;
    // Shift, Control, Mod1 (Alt), Mod3, Mod4 (Super), Mod5 (AltGr); not the locks (Caps Lock, Num Lock).
    for (const int modifier : {0, 2, 3, 5, 6, 7}) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t key = modifierKeys[modifier * perModifier + i];
            // The server reports one bit per keycode: keycode 50 is in byte 50 / 8 = 6, bit 50 % 8
            // = 2. A 0 in the mapping is an unused slot, not a key.
            if (key != 0 && (keys->keys[key / 8] & (1 << (key % 8))) != 0) {
                return true;
            }
        }
    }
    return false;
}

bool XTestKeyboard::sendPaste(PasteGesture gesture) {
    if (!connection_ || context_ == nullptr) {
        return false;
    }
    xcb_connection_t* c = connection_->get();
    // xcb keeps this answer with the connection and owns it, so it is not freed here.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0) {
        return false;
    }
    // The layout can change at any time, so it is read anew for each paste.
    const Keymap keymap(
        xkb_x11_keymap_new_from_device(context_, c, keyboardDevice_, XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!keymap) {
        return false;
    }
    xkb_state* state = xkb_x11_state_new_from_device(keymap.get(), c, keyboardDevice_);
    if (state == nullptr) {
        return false;
    }
    // A keymap can hold several layouts; pasteChord() gets the index of the one in effect. Nothing
    // else is needed from the state, so it is released at once.
    const xkb_layout_index_t layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);

    const std::vector<xkb_keycode_t> chord = pasteChord(keymap.get(), layout, gesture);

    // The whole chord is announced before the first event is sent: the shortcut listener reads on
    // its own thread and connection, and could otherwise see a press before its announcement.
    for (const xkb_keycode_t key : chord) {
        SentKeystrokes::shared().announce(static_cast<std::uint8_t>(key));
    }
    for (const xkb_keycode_t key : chord) {
        xcb_test_fake_input(c, XCB_KEY_PRESS, static_cast<std::uint8_t>(key), XCB_CURRENT_TIME,
                            XCB_WINDOW_NONE, 0, 0, 0);
    }
    // Releases run backwards, so the modifiers are still down when the last key goes up: a chord
    // of Control, V is sent as Control down, V down, V up, Control up.
    for (auto key = chord.rbegin(); key != chord.rend(); ++key) {
        xcb_test_fake_input(c, XCB_KEY_RELEASE, static_cast<std::uint8_t>(*key), XCB_CURRENT_TIME,
                            XCB_WINDOW_NONE, 0, 0, 0);
    }
    // A round trip: the server has taken the keystrokes before this returns.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // True says that the connection held, not that the focused window pasted anything.
    return xcb_connection_has_error(c) == 0;
}

} // namespace quillvoce::x11
