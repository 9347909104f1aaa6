#include "platform/linux/x11/SentKeystrokes.h"

#include <algorithm>

namespace quillvoce::x11 {

SentKeystrokes& SentKeystrokes::shared() {
    static SentKeystrokes instance;
    return instance;
}

void SentKeystrokes::announce(std::uint8_t keycode, Clock::time_point now) {
    const std::lock_guard guard(lock_);
    pending_.push_back({keycode, true, true, now + window});
}

bool SentKeystrokes::isOwn(std::uint8_t keycode, bool press, Clock::time_point now) {
    const std::lock_guard guard(lock_);
    std::erase_if(pending_, [now](const Announcement& a) { return a.deadline < now; });
    const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const Announcement& a) {
        return a.keycode == keycode && (press ? a.pressPending : a.releasePending);
    });
    if (found == pending_.end()) {
        return false;
    }
    (press ? found->pressPending : found->releasePending) = false;
    if (!found->pressPending && !found->releasePending) {
        pending_.erase(found);
    }
    return true;
}

} // namespace quillvoce::x11
