#include "platform/linux/keyboard/PasteChord.h"

#include <optional>

namespace quillvoce {

namespace {

// Where the evdev keyboard puts each key (its code + 8): V is the key applications fall back to when no
// layout has a V.
constexpr xkb_keycode_t latinVFallback = 55;
constexpr xkb_keycode_t controlFallback = 37;
constexpr xkb_keycode_t shiftFallback = 50;
constexpr xkb_keycode_t insertFallback = 118;

// The key that gives `symbol` without other modifiers in `layout`, none when the layout has none.
std::optional<xkb_keycode_t> keyFor(xkb_keymap* keymap, xkb_layout_index_t layout, xkb_keysym_t symbol) {
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
        if (layout >= xkb_keymap_num_layouts_for_key(keymap, key)) {
            continue;
        }
        const xkb_keysym_t* symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &symbols);
        for (int i = 0; i < count; ++i) {
            if (symbols[i] == symbol && key <= 255) {
                return key;
            }
        }
    }
    return std::nullopt;
}

xkb_keycode_t keyForV(xkb_keymap* keymap, xkb_layout_index_t current) {
    if (const auto key = keyFor(keymap, current, XKB_KEY_v)) {
        return *key;
    }
    for (xkb_layout_index_t layout = 0; layout < xkb_keymap_num_layouts(keymap); ++layout) {
        if (const auto key = keyFor(keymap, layout, XKB_KEY_v)) {
            return *key;
        }
    }
    return latinVFallback;
}

} // namespace

std::vector<xkb_keycode_t> pasteChord(xkb_keymap* keymap, xkb_layout_index_t layout, PasteGesture gesture) {
    const xkb_keycode_t control = keyFor(keymap, layout, XKB_KEY_Control_L).value_or(controlFallback);
    const xkb_keycode_t shift = keyFor(keymap, layout, XKB_KEY_Shift_L).value_or(shiftFallback);
    switch (gesture) {
    case PasteGesture::controlV:
        return {control, keyForV(keymap, layout)};
    case PasteGesture::controlShiftV:
        return {control, shift, keyForV(keymap, layout)};
    case PasteGesture::shiftInsert:
        return {shift, keyFor(keymap, layout, XKB_KEY_Insert).value_or(insertFallback)};
    }
    return {};
}

} // namespace quillvoce
