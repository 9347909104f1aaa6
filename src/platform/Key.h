#pragma once

#include <cstdint>
#include <initializer_list>

namespace quillvoce {

// The keys the global shortcuts tell apart, whatever the keyboard layout; every other key is `other`.
// Right Ctrl has its own name because it is the default dictation key; `control` is the left one.
enum class Key : std::uint8_t {
    other,
    space,
    escape,
    shift,
    control,
    rightControl,
    alt,
    super,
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
    fn,
};

// A set of modifier keys (Shift, Control, Right Ctrl, Alt, Super; left and right alike except Control).
class ModifierSet {
  public:
    static constexpr bool isModifier(Key key) {
        return key == Key::shift || key == Key::control || key == Key::rightControl || key == Key::alt ||
               key == Key::super;
    }

    constexpr ModifierSet() = default;
    constexpr ModifierSet(std::initializer_list<Key> keys) {
        for (const Key key : keys) {
            insert(key);
        }
    }

    constexpr void insert(Key key) { bits_ |= bit(key); }
    constexpr void erase(Key key) { bits_ &= static_cast<std::uint8_t>(~bit(key)); }
    constexpr bool contains(Key key) const { return (bits_ & bit(key)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr ModifierSet without(Key key) const {
        ModifierSet result = *this;
        result.erase(key);
        return result;
    }
    constexpr bool operator==(const ModifierSet&) const = default;

  private:
    static constexpr std::uint8_t bit(Key key) {
        return isModifier(key) ? static_cast<std::uint8_t>(1u << static_cast<unsigned>(key)) : 0;
    }

    std::uint8_t bits_ = 0;
};

} // namespace quillvoce
