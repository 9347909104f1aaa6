/*
 * Types paste chords on a virtual keyboard that carries its own US keymap. The constructor builds
 * the keymap text, passes it to the compositor in a memory file and waits for a round trip; create
 * returns nothing if no keymap could be made. sendPaste then sends keys by evdev code together
 * with modifier masks taken from that same keymap, so codes, masks and keymap must stay in step.
 */
#include "platform/linux/wayland/VirtualKeyboard.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <chrono>
#include <cstring>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace quillvoce::wayland {

namespace {

// The keymap the keys are sent in, as text; empty when the keyboard layouts are not installed.
struct Keymap {
    // An empty text is the sign of failure that the constructor checks before it uses the masks.
    std::string text;
    std::uint32_t controlMask = 0;
    std::uint32_t shiftMask = 0;
};

Keymap usKeymap() {
    Keymap made;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context) {
        return made;
    }
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    if (xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
        if (char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)) {
            made.text = text;
            // xkbcommon allocates this string with malloc and leaves it to the caller to free.
            std::free(text);
        }
        // The masks are bits by modifier index in this very keymap: index 0 gives 1, index 2 gives
        // 4.
        made.controlMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        made.shiftMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return made;
}

// The keymap's text in a file to hand over, with its ending zero as the protocol wants.
int keymapFile(const std::string& text) {
    const int fd = memfd_create("quillvoce-keymap", MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const std::size_t size = text.size() + 1;
    // The size counts the ending zero that c_str supplies. A short write counts as failure, since
    // a cut-off keymap would not parse.
    if (::write(fd, text.c_str(), size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Cut to 32 bits, as the protocol carries it, so it wraps about every 49.7 days; it serves as a
// time relative to other events, not as a date.
std::uint32_t milliseconds() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

std::unique_ptr<VirtualKeyboard> VirtualKeyboard::create(std::shared_ptr<WaylandConnection> connection) {
    if (!connection || !connection->globals().virtualKeyboards || !connection->globals().seat) {
        return nullptr;
    }
    std::unique_ptr<VirtualKeyboard> keyboard(new VirtualKeyboard(std::move(connection)));
    // The constructor leaves keyboard_ null when there is no keymap or no file for it.
    if (!keyboard->keyboard_) {
        return nullptr;
    }
    return keyboard;
}

VirtualKeyboard::VirtualKeyboard(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)) {
    const Keymap keymap = usKeymap();
    const int fd = keymap.text.empty() ? -1 : keymapFile(keymap.text);
    if (fd < 0) {
        return;
    }
    controlMask_ = keymap.controlMask;
    shiftMask_ = keymap.shiftMask;
    connection_->run([&] {
        const Globals& globals = connection_->globals();
        keyboard_ =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.virtualKeyboards, globals.seat);
        // The size must be that of the file, ending zero included. libwayland sends a duplicate of
        // the descriptor, so ours remains to be closed here.
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(keymap.text.size() + 1));
    });
    // The compositor has the keymap before the first paste, which then loses no key.
    connection_->roundTrip(1000);
    ::close(fd);
}

VirtualKeyboard::~VirtualKeyboard() {
    if (keyboard_) {
        connection_->run([this] { zwp_virtual_keyboard_v1_destroy(keyboard_); });
    }
}

bool VirtualKeyboard::sendPaste(PasteGesture gesture) {
    struct Held {
        std::uint32_t key;
        std::uint32_t mask;
    };
    // Listed in the order they go down; they are released in reverse.
    std::vector<Held> modifiers;
    std::uint32_t key = KEY_V;
    switch (gesture) {
    case PasteGesture::controlV:
        modifiers = {{KEY_LEFTCTRL, controlMask_}};
        break;
    case PasteGesture::controlShiftV:
        modifiers = {{KEY_LEFTCTRL, controlMask_}, {KEY_LEFTSHIFT, shiftMask_}};
        break;
    case PasteGesture::shiftInsert:
        modifiers = {{KEY_LEFTSHIFT, shiftMask_}};
        key = KEY_INSERT;
        break;
    }
    // The whole chord goes out in one run, so no event handler or posted work of this connection
    // comes between its keys, and run flushes it at the end.
    connection_->run([&] {
        std::uint32_t mask = 0;
        for (const Held& held : modifiers) {
            zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), held.key, WL_KEYBOARD_KEY_STATE_PRESSED);
            mask |= held.mask;
            // Key events and modifier state are separate requests, so the mask is sent after each
            // modifier and is complete before the main key. With Control as 4 and Shift as 1,
            // controlShiftV sends 4, then 5.
            zwp_virtual_keyboard_v1_modifiers(keyboard_, mask, 0, 0, 0);
        }
        zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
        for (auto held = modifiers.rbegin(); held != modifiers.rend(); ++held) {
            zwp_virtual_keyboard_v1_key(keyboard_, milliseconds(), held->key, WL_KEYBOARD_KEY_STATE_RELEASED);
            // Takes back one modifier at a time, from 5 to 4 to 0 in the same example, so that no
            // modifier stays held after the paste.
            mask &= ~held->mask;
            zwp_virtual_keyboard_v1_modifiers(keyboard_, mask, 0, 0, 0);
        }
    });
    // Says that the keys were handed to the connection, not that a window took them.
    return true;
}

} // namespace quillvoce::wayland
