#pragma once

#include "core/RawValue.h"
#include "platform/Key.h"

#include <string_view>

namespace quillvoce {

// The key that starts and stops dictation, held or tapped alone. Right Ctrl by default: PC keyboards
// have no Fn key that applications can see, and Fn is offered only where a keyboard reports it.
enum class DictationKey {
    rightControl,
    menu,
    scrollLock,
    pause,
    f13,
    f14,
    f15,
    f16,
    f17,
    f18,
    f19,
    f20,
    f21,
    f22,
    f23,
    f24,
    fn
};

template <> struct RawValues<DictationKey> {
    static constexpr std::array<std::pair<DictationKey, std::string_view>, 17> table{{
        {DictationKey::rightControl, "rightControl"},
        {DictationKey::menu, "menu"},
        {DictationKey::scrollLock, "scrollLock"},
        {DictationKey::pause, "pause"},
        {DictationKey::f13, "f13"},
        {DictationKey::f14, "f14"},
        {DictationKey::f15, "f15"},
        {DictationKey::f16, "f16"},
        {DictationKey::f17, "f17"},
        {DictationKey::f18, "f18"},
        {DictationKey::f19, "f19"},
        {DictationKey::f20, "f20"},
        {DictationKey::f21, "f21"},
        {DictationKey::f22, "f22"},
        {DictationKey::f23, "f23"},
        {DictationKey::f24, "f24"},
        {DictationKey::fn, "fn"},
    }};
};

// The key's name on the keyboard, as every text that names the dictation key shows it.
constexpr std::string_view displayName(DictationKey key) {
    constexpr std::string_view functionKeys[] = {"F13", "F14", "F15", "F16", "F17", "F18",
                                                 "F19", "F20", "F21", "F22", "F23", "F24"};
    switch (key) {
    case DictationKey::rightControl:
        return "Right Ctrl";
    case DictationKey::menu:
        return "Menu";
    case DictationKey::scrollLock:
        return "Scroll Lock";
    case DictationKey::pause:
        return "Pause";
    case DictationKey::fn:
        return "Fn";
    default:
        return functionKeys[static_cast<int>(key) - static_cast<int>(DictationKey::f13)];
    }
}

// The key as the key listener names it.
constexpr Key listenerKey(DictationKey key) {
    switch (key) {
    case DictationKey::rightControl:
        return Key::rightControl;
    case DictationKey::menu:
        return Key::menu;
    case DictationKey::scrollLock:
        return Key::scrollLock;
    case DictationKey::pause:
        return Key::pause;
    case DictationKey::fn:
        return Key::fn;
    default:
        return static_cast<Key>(static_cast<int>(Key::f13) + static_cast<int>(key) -
                                static_cast<int>(DictationKey::f13));
    }
}

} // namespace quillvoce
