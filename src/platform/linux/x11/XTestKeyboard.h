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

    // Another program holds the keyboard (KeyboardGrabbers); this process's own grabs, through the
    // application's connection (its menus) and the shortcut listener's, do not count.
    bool secureInputEnabled() override;
    bool modifiersHeld() override;
    bool sendPaste(PasteGesture gesture) override;

  private:
    std::unique_ptr<XcbConnection> connection_;
    // Never mapped: what the keyboard probe names.
    xcb_window_t probeWindow_ = XCB_WINDOW_NONE;
    // The application's own connection, when it has one to this display.
    xcb_connection_t* applicationConnection_ = nullptr;
    xkb_context* context_ = nullptr;
    std::int32_t keyboardDevice_ = -1;
};

} // namespace quillvoce::x11
