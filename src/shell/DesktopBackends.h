#pragma once

#include "platform/ActiveWindow.h"
#include "platform/Clipboard.h"
#include "platform/Keyboard.h"
#include "platform/linux/portal/RemoteDesktopKeyboard.h"

#include <memory>
#include <string>

namespace quillvoce {

// Where text insertion reaches the desktop, chosen once at start from the session and from what its
// servers offer, never from the desktop's name: in a Wayland session the compositor's clipboard without
// focus (data control), a virtual keyboard, else the desktop portal's remote desktop keyboard, and its
// list of windows, else the accessibility bus's active window, each where it is offered; the X server
// (also XWayland's) for the rest, and for the focused window whenever it is an X window, which the X
// server describes best (process, frame, accessibility).
struct DesktopBackends {
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<Clipboard> primary;
    std::unique_ptr<ActiveWindow> windows;
    std::unique_ptr<Keyboard> keyboard;

    // `ownApplicationId` is what the compositor calls Quillvoce's own windows.
    static DesktopBackends forSession(const std::string& ownApplicationId);
};

// The desktop's "yes" to keystrokes from Quillvoce where its portal can remember it: the restore token in
// Quillvoce's data folder ($XDG_DATA_HOME/Quillvoce/remote-desktop-token), kept with mode 0600 and replaced
// whole, since whoever holds it may send keys without asking.
portal::RemoteDesktopKeyboard::RememberedConsent rememberedRemoteDesktopConsent();

// The Qt platforms to try for Quillvoce's windows, in order: the user's `chosen` ones (QT_QPA_PLATFORM)
// when set, else X11 where there is an X server (XWayland included, where the card can place itself and
// keep out of the focus), else a native Wayland client; always ending with none on screen, so that the
// program never ends for want of a display (the commands and dictation still work).
std::string windowPlatformForSession(const std::string& chosen);

} // namespace quillvoce
