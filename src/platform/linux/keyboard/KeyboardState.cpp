/*
 * Keeps a map of the codes that are down and builds key events from it. apply changes the map and
 * then reads the held modifiers from it, while pointerInput only reads it.
 */
#include "platform/linux/keyboard/KeyboardState.h"

#include <ctime>

namespace quillvoce {

double KeyboardState::now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

KeyEvent KeyboardState::apply(std::uint32_t code, Key key, bool down, double at) {
    KeyEvent event;
    event.key = key;
    event.down = down;
    event.at = at;
    if (down) {
        const auto [entry, pressed] = down_.try_emplace(code, Down{key, false});
        // try_emplace leaves an existing entry alone, so no insertion means the code was already
        // down. An assumed entry lets one press through as fresh; the next one is a repeat.
        event.autoRepeat = !pressed && !entry->second.assumed;
        entry->second.assumed = false;
        // A repeat keeps the key it was pressed as.
        event.key = entry->second.key;
    } else if (const auto found = down_.find(code); found != down_.end()) {
        // The release names the same key as its press did. A code not recorded as down keeps the
        // key passed in.
        event.key = found->second.key;
        down_.erase(found);
    }
    event.held = heldExcept(code);
    return event;
}

KeyEvent KeyboardState::pointerInput(double at) const {
    KeyEvent event;
    event.key = Key::other;
    event.down = true;
    event.at = at;
    event.held = heldExcept(std::nullopt);
    return event;
}

bool KeyboardState::forget(const std::function<bool(std::uint32_t code)>& which) {
    return std::erase_if(down_, [&](const auto& entry) { return which(entry.first); }) > 0;
}

ModifierSet KeyboardState::heldExcept(std::optional<std::uint32_t> code) const {
    ModifierSet held;
    for (const auto& [downCode, entry] : down_) {
        // An empty optional equals no code, so pointerInput leaves nothing out.
        if (downCode != code) {
            held.insert(entry.key);
        }
    }
    return held;
}

} // namespace quillvoce
