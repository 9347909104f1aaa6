#pragma once

#include "platform/KeyListener.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace quillvoce {

// Which keys are down, by the backend's own code for each physical key, so that every key event can say
// whether it repeats a key already down and which modifiers are held with it. One per listener thread.
class KeyboardState {
  public:
    // Seconds of CLOCK_MONOTONIC, the time base of KeyEvent::at.
    static double now();

    // Records that `code` (which is `key`) went down or up, and describes that as an event: a press of
    // a key already down is an auto-repeat; `held` counts the modifiers down apart from `code`.
    KeyEvent apply(std::uint32_t code, Key key, bool down, double at);

    // Marks `code` as down without an event (taking stock of the keyboard). The stock may be taken just
    // after a press whose event is still on its way: the first press of such a key is no repeat.
    void assumeDown(std::uint32_t code, Key key) { down_[code] = {key, true}; }

    // A press of a pointer button or a turn of a scroll wheel at `at`, which counts as a press of another
    // key: it changes no key, and the modifiers down now come with it.
    KeyEvent pointerInput(double at) const;

    // Forgets the keys that `which` names; answers whether any of them was down.
    bool forget(const std::function<bool(std::uint32_t code)>& which);

    bool isDown(std::uint32_t code) const { return down_.contains(code); }

  private:
    ModifierSet heldExcept(std::optional<std::uint32_t> code) const;

    struct Down {
        // The key the code stood for when it went down, so that a layout change meanwhile changes nothing.
        Key key;
        bool assumed;
    };
    std::map<std::uint32_t, Down> down_;
};

} // namespace quillvoce
