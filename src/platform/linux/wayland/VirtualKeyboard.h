#pragma once

#include "platform/Keyboard.h"
#include "platform/linux/wayland/WaylandConnection.h"

#include <memory>

struct zwp_virtual_keyboard_v1;

namespace quillvoce::wayland {

// Keystrokes through a virtual keyboard of the compositor's seat (wlroots compositors, Hyprland). Its
// keymap is Quillvoce's own, a US layout uploaded once when the keyboard is made, so the paste keys are
// the same keys under any layout the user has; made at start-up and kept, because compositors drop the
// first key after a keymap arrives. Main thread.
class VirtualKeyboard final : public Keyboard {
  public:
    // None where the compositor offers no virtual keyboards.
    static std::unique_ptr<VirtualKeyboard> create(std::shared_ptr<WaylandConnection> connection);
    ~VirtualKeyboard() override;

    // No Wayland client can see another's hold on the keyboard; password fields are told by their role.
    bool secureInputEnabled() override { return false; }
    // No Wayland client can read the keys of the keyboard it has no focus for.
    bool modifiersHeld() override { return false; }
    bool sendPaste(PasteGesture gesture) override;

  private:
    explicit VirtualKeyboard(std::shared_ptr<WaylandConnection> connection);

    std::shared_ptr<WaylandConnection> connection_;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    std::uint32_t controlMask_ = 0;
    std::uint32_t shiftMask_ = 0;
};

} // namespace quillvoce::wayland
