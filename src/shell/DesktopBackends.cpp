/*
 * Chooses, for each of the clipboard, the primary selection, the keyboard and the window list, the
 * best way the session offers. The Wayland protocols are tried first, one by one, and whatever
 * they leave empty is filled with an X11 counterpart, so a session can end up with a mixture. The
 * remote desktop portal stands between the two for keystrokes, with its consent token kept in a
 * file between runs. Apart from that, the list of Qt platforms to try is worked out from the
 * environment, before there is an application.
 */
#include "shell/DesktopBackends.h"

#include "app/files/SafeFiles.h"
#include "app/files/XdgPaths.h"
#include "platform/linux/portal/RemoteDesktopKeyboard.h"
#include "platform/linux/wayland/DataControlDevice.h"
#include "platform/linux/wayland/ForeignToplevelWindows.h"
#include "platform/linux/wayland/VirtualKeyboard.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/x11/X11ActiveWindow.h"
#include "platform/linux/x11/XTestKeyboard.h"
#include "platform/linux/x11/XcbClipboard.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <cstdlib>

namespace quillvoce {

namespace {

// The X server's focused window while it is an X window, else the compositor's.
class XWindowsFirst final : public ActiveWindow {
  public:
    XWindowsFirst(std::unique_ptr<ActiveWindow> x11, std::unique_ptr<ActiveWindow> wayland)
        : x11_(std::move(x11)), wayland_(std::move(wayland)) {}

    std::optional<FrontmostApplication> frontmost() override {
        // An answer from the X server wins. No answer can mean that a native Wayland window has
        // the focus, so the compositor is asked next.
        if (std::optional<FrontmostApplication> window = x11_->frontmost()) {
            return window;
        }
        return wayland_->frontmost();
    }

  private:
    std::unique_ptr<ActiveWindow> x11_;
    std::unique_ptr<ActiveWindow> wayland_;
};

// The X server's windows, where the compositor lists its own windows to nobody: a window the X server
// does not name may be a native one with the focus.
class XWindowsAmongOthers final : public ActiveWindow {
  public:
    explicit XWindowsAmongOthers(std::unique_ptr<ActiveWindow> x11) : x11_(std::move(x11)) {}

    std::optional<FrontmostApplication> frontmost() override { return x11_->frontmost(); }
    // Tells the caller that an empty answer from frontmost does not prove that no window has the
    // focus.
    bool seesEveryWindow() override { return false; }

  private:
    std::unique_ptr<ActiveWindow> x11_;
};

} // namespace

DesktopBackends DesktopBackends::forSession(const std::string& ownApplicationId) {
    DesktopBackends backends;
    // Null when there is no compositor to talk to, which the branches below use as the sign of a
    // plain X session.
    const std::shared_ptr<wayland::WaylandConnection> compositor = wayland::WaylandConnection::open();
    // One device serves both selections and is shared by the two clipboards. Where it has no
    // primary selection, that one is left empty here and goes to X11 further down, while the
    // clipboard stays with Wayland.
    if (const auto device = wayland::DataControlDevice::create(compositor)) {
        backends.clipboard = std::make_unique<wayland::WaylandClipboard>(
            device, wayland::DataControlDevice::Selection::clipboard);
        if (device->hasPrimary()) {
            backends.primary = std::make_unique<wayland::WaylandClipboard>(
                device, wayland::DataControlDevice::Selection::primary);
        }
    }
    // Three steps: the compositor's virtual keyboard, else the portal where there is a compositor,
    // else XTest below, which also steps in if the portal's create returns nothing. The stored
    // consent is read on the portal's branch alone.
    if (auto keyboard = wayland::VirtualKeyboard::create(compositor)) {
        backends.keyboard = std::move(keyboard);
    } else if (compositor) {
        backends.keyboard = portal::RemoteDesktopKeyboard::create(QDBusConnection::sessionBus(),
                                                                  wayland::SeatKeymap::create(compositor),
                                                                  rememberedRemoteDesktopConsent());
    }
    auto x11Windows = std::make_unique<x11::X11ActiveWindow>();
    // With a compositor that lists its windows both sources are combined. With one that does not,
    // the X windows are marked as an incomplete view; without a compositor they are the whole
    // picture and are used directly.
    if (auto toplevels = wayland::ForeignToplevelWindows::create(compositor, ownApplicationId)) {
        backends.windows = std::make_unique<XWindowsFirst>(std::move(x11Windows), std::move(toplevels));
    } else if (compositor) {
        backends.windows = std::make_unique<XWindowsAmongOthers>(std::move(x11Windows));
    } else {
        backends.windows = std::move(x11Windows);
    }
    // From here on the gaps are filled, so that the caller may dereference all four backends
    // without a check.
    if (!backends.clipboard) {
        backends.clipboard = std::make_unique<x11::XcbClipboard>();
    }
    if (!backends.primary) {
        backends.primary = std::make_unique<x11::XcbClipboard>("PRIMARY");
    }
    if (!backends.keyboard) {
        backends.keyboard = std::make_unique<x11::XTestKeyboard>();
    }
    return backends;
}

portal::RemoteDesktopKeyboard::RememberedConsent rememberedRemoteDesktopConsent() {
    const QString folder = XdgPaths::dataHome() + QStringLiteral("/Quillvoce");
    const QString path = folder + QStringLiteral("/remote-desktop-token");
    QFile file(path);
    // A missing or unreadable file gives an empty token rather than an error. Trimming drops a
    // line end that may surround the stored text.
    const QByteArray token = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    // Returns the token read just now together with a function that stores a new one. The function
    // holds copies of the folder and the path, so it can be called long after this one has
    // returned.
    return {token.toStdString(), [folder, path](const std::string& kept) {
                // A token not kept only means that the desktop asks again next time.
                if (SafeFiles::makeDirectories(folder).hasValue()) {
                    static_cast<void>(SafeFiles::writeAtomically(path, QByteArray::fromStdString(kept)));
                }
            }};
}

std::string windowPlatformForSession(const std::string& chosen) {
    // A variable that is set but empty counts as not set.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // Qt tries the listed platforms from left to right. The user's choice goes first, then X
    // wherever DISPLAY is set, even if WAYLAND_DISPLAY is set as well.
    std::string platforms = !chosen.empty()          ? chosen
                            : set("DISPLAY")         ? "xcb;wayland"
                            : set("WAYLAND_DISPLAY") ? "wayland"
                                                     : "";
    // Offscreen is added as the last resort, so that the application starts without a working
    // display. With only DISPLAY set the result is "xcb;wayland;offscreen", with nothing set
    // "offscreen", and a chosen "wayland" becomes "wayland;offscreen". A choice that already names
    // offscreen is left as it is.
    if (platforms.find("offscreen") == std::string::npos) {
        platforms += platforms.empty() ? "offscreen" : ";offscreen";
    }
    return platforms;
}

} // namespace quillvoce
