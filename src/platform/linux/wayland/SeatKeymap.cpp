/*
 * Keeps the latest usable keymap of the seat's keyboard and finds in it the keys that make a
 * paste. A keymap event goes through keymap to replaceKeymap, which parses it; pasteKeys reads the
 * result. The first runs inside event dispatch and the second inside the connection's run, which
 * share one lock, and that lock is what guards keymap_.
 */
#include "platform/linux/wayland/SeatKeymap.h"

#include "platform/linux/keyboard/PasteChord.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace quillvoce::wayland {

namespace {

// The descriptor comes with the event and is ours to close, whatever the format.
void keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        static_cast<SeatKeymap*>(data)->replaceKeymap(fd, size);
    }
    ::close(fd);
}
// These do nothing but must exist: libwayland aborts when an event arrives for an empty listener
// slot.
void enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t) {}
void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener keyboardListener{keymap, enter, leave, key, modifiers, repeatInfo};

// evdev codes are XKB keycodes less 8.
constexpr xkb_keycode_t evdevOffset = 8;

} // namespace

std::unique_ptr<SeatKeymap> SeatKeymap::create(std::shared_ptr<WaylandConnection> connection) {
    if (!connection || !connection->globals().seat || !connection->globals().seatHasKeyboard) {
        return nullptr;
    }
    std::unique_ptr<SeatKeymap> made(new SeatKeymap(std::move(connection)));
    // Without a context no keymap could be parsed, so the half-made object is dropped; its
    // destructor copes with a null keyboard, keymap and context.
    return made->context_ ? std::move(made) : nullptr;
}

SeatKeymap::SeatKeymap(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    if (!context_) {
        return;
    }
    connection_->run([this] {
        keyboard_ = wl_seat_get_keyboard(connection_->globals().seat);
        wl_keyboard_add_listener(keyboard_, &keyboardListener, this);
    });
    // The keymap comes at once; a paste right after start-up must not find none.
    connection_->roundTrip(1000);
}

SeatKeymap::~SeatKeymap() {
    // Destroyed under the dispatch lock, so no keymap event is halfway through replaceKeymap, and
    // none reaches this object afterwards.
    connection_->run([this] {
        if (keyboard_) {
            wl_keyboard_destroy(keyboard_);
        }
    });
    connection_->roundTrip(1000);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

void SeatKeymap::replaceKeymap(int fd, std::uint32_t size) {
    void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text == MAP_FAILED) {
        return;
    }
    // The text ends with a zero byte, which its length leaves out.
    const char* keymapText = static_cast<const char*>(text);
    xkb_keymap* parsed = xkb_keymap_new_from_buffer(context_, keymapText, ::strnlen(keymapText, size),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ::munmap(text, size);
    // A text that does not parse leaves the previous keymap in use.
    if (parsed) {
        xkb_keymap_unref(keymap_);
        keymap_ = parsed;
    }
}

std::vector<std::uint32_t> SeatKeymap::pasteKeys(PasteGesture gesture) {
    std::vector<std::uint32_t> keys;
    connection_->run([&] {
        if (!keymap_) {
            return;
        }
        for (const xkb_keycode_t key : pasteChord(keymap_, 0, gesture)) {
            // XKB keycode 55, for example, becomes evdev code 47, which is KEY_V.
            keys.push_back(key - evdevOffset);
        }
    });
    return keys;
}

} // namespace quillvoce::wayland
