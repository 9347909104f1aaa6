/*
 * Turns the X server's keycode and modifier tables into answers about single keys. load() copies
 * the keysym table, a flat array with a fixed number of symbols per keycode, and works out the Num
 * Lock bit; keyOf() and keycodeOf() then search that copy without asking the server. Until a
 * load() succeeds the table is empty, so keyOf() gives Key::other and keycodeOf() none. A layout
 * change shows only after another load().
 */
#include "platform/linux/x11/X11Keymap.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <memory>

namespace quillvoce::x11 {

namespace {

template <class Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// Left and right variants fold into one Key, except for Control, whose right key stays apart.
// AltGr (ISO_Level3_Shift) counts as alt.
Key keyForKeysym(xcb_keysym_t keysym) {
    switch (keysym) {
    case XK_space:
        return Key::space;
    case XK_Escape:
        return Key::escape;
    case XK_Shift_L:
    case XK_Shift_R:
        return Key::shift;
    case XK_Control_L:
        return Key::control;
    case XK_Control_R:
        return Key::rightControl;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        return Key::alt;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
        return Key::super;
    case XK_Menu:
        return Key::menu;
    case XK_Scroll_Lock:
        return Key::scrollLock;
    case XK_Pause:
        return Key::pause;
    default:
        break;
    }
    if (keysym >= XK_F13 && keysym <= XK_F24) {
        // Relies on f13 to f24 being consecutive in Key, as they are among the keysyms: XK_F15 -
        // XK_F13 is 2, so F15 becomes f13 + 2.
        return static_cast<Key>(static_cast<unsigned>(Key::f13) + (keysym - XK_F13));
    }
    return Key::other;
}

} // namespace

bool X11Keymap::load(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const ReplyPointer<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr),
        &std::free);
    const ReplyPointer<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr),
        &std::free);
    // Nothing is stored until both replies are in, so a failed reload leaves the earlier table as
    // it was.
    if (!mapping || !modifiers) {
        return false;
    }
    minKeycode_ = setup->min_keycode;
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    keysyms_.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));

    // The modifier mapping lists, for each of the eight modifier bits, the keycodes that set it.
    numLockMask_ = XCB_MOD_MASK_2;
    // keycodeOf() reads the members set just above, so this has to follow them. Without a Num Lock
    // key the loop below is skipped and the mask stays Mod2.
    const std::optional<xcb_keycode_t> numLock = keycodeOf(XK_Num_Lock);
    const xcb_keycode_t* modifierKeycodes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    for (int modifier = 0; numLock && modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (modifierKeycodes[modifier * perModifier + i] == *numLock) {
                // The row number is the bit number: a match in row 4 gives 1 << 4 = 16, which is
                // Mod2.
                numLockMask_ = static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return true;
}

Key X11Keymap::keyOf(xcb_keycode_t keycode) const {
    if (keysymsPerKeycode_ == 0 || keycode < minKeycode_) {
        return Key::other;
    }
    // With a minimum of 8 and 7 symbols per keycode, keycode 65 starts at (65 - 8) * 7 = 399.
    const std::size_t first = static_cast<std::size_t>(keycode - minKeycode_) * keysymsPerKeycode_;
    if (first >= keysyms_.size()) {
        return Key::other;
    }
    // The unshifted symbol names the key; a key with none there is named by its shifted one.
    const xcb_keysym_t keysym =
        keysyms_[first] != XCB_NO_SYMBOL || keysymsPerKeycode_ < 2 ? keysyms_[first] : keysyms_[first + 1];
    return keyForKeysym(keysym);
}

std::optional<xcb_keycode_t> X11Keymap::keycodeOf(xcb_keysym_t keysym) const {
    for (std::size_t i = 0; keysymsPerKeycode_ > 0 && i < keysyms_.size(); ++i) {
        if (keysyms_[i] == keysym) {
            // The reverse of keyOf()'s sum: index 401 with 7 symbols per keycode is 8 + 401 / 7 =
            // 65, the division dropping the level.
            return static_cast<xcb_keycode_t>(minKeycode_ + i / keysymsPerKeycode_);
        }
    }
    return std::nullopt;
}

} // namespace quillvoce::x11
