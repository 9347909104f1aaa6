/*
 * Sorts one device's raw events and passes its key changes to the shared KeyboardState under codes
 * that carry the device number. Events must be fed in the order read; once needsResync() answers
 * true, the caller reads the keys that are down and hands them to resync().
 */
#include "platform/linux/evdev/EvdevDecoder.h"

#include "platform/linux/evdev/EvdevKeys.h"

namespace quillvoce::evdev {

std::optional<KeyEvent> EvdevDecoder::feed(const input_event& event, double at) {
    if (event.type == EV_SYN) {
        if (event.code == SYN_DROPPED) {
            dropping_ = true;
        } else if (event.code == SYN_REPORT && dropping_) {
            dropping_ = false;
            resyncDue_ = true;
        }
        return std::nullopt;
    }
    if (dropping_) {
        return std::nullopt;
    }
    // Only the press of a button counts, not its release; a wheel step counts in either direction.
    const bool click = event.type == EV_KEY && EvdevKeys::isPointerButton(event.code) && event.value == 1;
    const bool scroll = event.type == EV_REL && (event.code == REL_WHEEL || event.code == REL_HWHEEL);
    if (click || scroll) {
        return keys_.pointerInput(at);
    }
    if (event.type != EV_KEY || !EvdevKeys::isKey(event.code) || event.value < 0 || event.value > 2) {
        return std::nullopt;
    }
    // 1 press, 2 the kernel's repeat of a held key, 0 release.
    KeyEvent keyEvent =
        keys_.apply(stateCode(event.code), EvdevKeys::keyOf(event.code), event.value != 0, at);
    keyEvent.autoRepeat = event.value == 2 || keyEvent.autoRepeat;
    return keyEvent;
}

void EvdevDecoder::resync(std::span<const std::uint16_t> downCodes) {
    // The old keys go first, or one released while events were lost would stay held.
    forget();
    for (const std::uint16_t code : downCodes) {
        if (EvdevKeys::isKey(code)) {
            keys_.assumeDown(stateCode(code), EvdevKeys::keyOf(code));
        }
    }
    resyncDue_ = false;
}

bool EvdevDecoder::forget() {
    // The upper 16 bits hold the device: key 30 of device 3 is 3 * 65536 + 30 = 196638, and
    // shifting right by 16 gives 3. Keys of other devices stay down.
    return keys_.forget([this](std::uint32_t code) { return code >> 16 == device_; });
}

} // namespace quillvoce::evdev
