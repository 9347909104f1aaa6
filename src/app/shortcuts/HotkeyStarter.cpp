/*
 * Tries once right away, then leaves further attempts to a repeating timer that its own callback
 * stops.
 */
#include "app/shortcuts/HotkeyStarter.h"

namespace quillvoce {

void HotkeyStarter::startHotkeys() {
    if (hotkeys_.start()) {
        return;
    }
    retry_ = timers_.repeating([this] {
        if (hotkeys_.start()) {
            retry_->stop();
        }
    });
    retry_->start(retrySeconds);
}

} // namespace quillvoce
