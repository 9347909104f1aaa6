#pragma once

#include "platform/KeyListener.h"
#include "platform/linux/keyboard/KeyboardState.h"

#include <cstdint>
#include <linux/input.h>
#include <optional>
#include <span>

namespace quillvoce::evdev {

// Turns the events one input device reports into key events, keeping the device's keys in the state
// that all keyboards share (a modifier held on one keyboard counts for a key on another).
class EvdevDecoder {
  public:
    EvdevDecoder(KeyboardState& keys, std::uint16_t device) : keys_(keys), device_(device) {}

    // One event as read from the device, arrived at `at`: a key event for a key going down, repeating
    // or going up, and a press of `Key::other` for a click of a pointer button or a step of a scroll
    // wheel; none for anything else, and for everything from a report the kernel dropped events of up to
    // the report that ends it. After that, resync() must follow.
    std::optional<KeyEvent> feed(const input_event& event, double at);

    // Whether events were dropped and the device's keys must be taken stock of with resync().
    bool needsResync() const { return resyncDue_; }

    // Takes `downCodes` (the keys the device reports down now) as the device's keys, without events.
    void resync(std::span<const std::uint16_t> downCodes);

    // Forgets the device's keys (it went away); answers whether any was down.
    bool forget();

  private:
    std::uint32_t stateCode(std::uint16_t code) const {
        return static_cast<std::uint32_t>(device_) << 16 | code;
    }

    KeyboardState& keys_;
    std::uint16_t device_;
    bool dropping_ = false;
    bool resyncDue_ = false;
};

} // namespace quillvoce::evdev
