#pragma once

#include "platform/PasteGesture.h"
#include "platform/linux/wayland/WaylandConnection.h"

#include <cstdint>
#include <memory>
#include <vector>

struct wl_keyboard;
struct xkb_context;
struct xkb_keymap;

namespace quillvoce::wayland {

// The keyboard layouts the compositor gives its seat's keyboard, as it announces them to every client
// (also one without the focus), kept up to date; for keystrokes that are sent as key positions (evdev
// codes) and must still mean Control+V under the user's layout.
class SeatKeymap {
  public:
    // None where the compositor's seat has no keyboard.
    static std::unique_ptr<SeatKeymap> create(std::shared_ptr<WaylandConnection> connection);
    ~SeatKeymap();

    // The evdev codes of the keys that give `gesture`, in the order they go down, read in the first layout
    // (a client without the focus is not told which one is in use); empty while the compositor has
    // announced no keymap. Main thread.
    std::vector<std::uint32_t> pasteKeys(PasteGesture gesture);

    // Event handler of the connection's thread.
    void replaceKeymap(int fd, std::uint32_t size);

  private:
    explicit SeatKeymap(std::shared_ptr<WaylandConnection> connection);

    std::shared_ptr<WaylandConnection> connection_;
    wl_keyboard* keyboard_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
};

} // namespace quillvoce::wayland
