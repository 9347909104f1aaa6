#pragma once

#include "platform/Keyboard.h"
#include "platform/linux/x11/XcbConnection.h"

#include <xkbcommon/xkbcommon.h>

namespace quillvoce::x11 {

// Keystrokes through the XTEST extension, as if typed on the keyboard, into the focused window. The keys
// are looked up in the keyboard layout in use at that moment, and announced to SentKeystrokes so that
// Quillvoce's own shortcut listener ignores them. Main thread.
class XTestKeyboard final : public Keyboard {
  public:
    XTestKeyboard();
    ~XTestKeyboard() override;

    // A test grab of the whole keyboard: it fails only while another client holds the keyboard.
    bool secureInputEnabled() override;
    bool modifiersHeld() override;
    bool sendPaste(bool shift) override;

  private:
    std::unique_ptr<XcbConnection> connection_;
    xkb_context* context_ = nullptr;
    std::int32_t keyboardDevice_ = -1;
};

} // namespace quillvoce::x11
