#include "platform/linux/x11/X11FloatingPanels.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace quillvoce::x11 {

namespace {

// _NET_WM_DESKTOP's value for "on every desktop".
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

} // namespace

std::unique_ptr<X11FloatingPanels> X11FloatingPanels::forApplication() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr || x11->display() == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<X11FloatingPanels>(
        new X11FloatingPanels(x11->connection(), XDefaultScreen(x11->display())));
}

X11FloatingPanels::X11FloatingPanels(xcb_connection_t* connection, int screen) : connection_(connection) {
    const std::array<std::string, atomCount> names{"_NET_WM_CM_S" + std::to_string(screen),
                                                   "_NET_WM_STATE",
                                                   "_NET_WM_STATE_STICKY",
                                                   "_NET_WM_STATE_SKIP_TASKBAR",
                                                   "_NET_WM_STATE_SKIP_PAGER",
                                                   "_NET_WM_DESKTOP"};
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies{};
    for (std::size_t i = 0; i < atomCount; ++i) {
        cookies[i] =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(names[i].size()), names[i].data());
    }
    for (std::size_t i = 0; i < atomCount; ++i) {
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr)) {
            atoms_[i] = reply->atom;
            std::free(reply);
        }
    }
    // An X server in a Wayland session is XWayland (older ones have no extension that says so).
    const char* compositor = std::getenv("WAYLAND_DISPLAY");
    xwayland_ = compositor && *compositor;
}

bool X11FloatingPanels::blendsTranslucency() {
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atoms_[compositorSelection]), nullptr);
    const bool owned = reply != nullptr && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

void X11FloatingPanels::showOnAllWorkspaces(std::uintptr_t nativeWindow) {
    const auto window = static_cast<xcb_window_t>(nativeWindow);
    // Other states set before the mapping (the toolkit's "above") are kept.
    std::vector<xcb_atom_t> states;
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atoms_[wmState], XCB_ATOM_ATOM, 0, 64),
            nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            states.assign(values, values + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
        }
        std::free(reply);
    }
    for (const Atom state : {sticky, skipTaskbar, skipPager}) {
        if (std::find(states.begin(), states.end(), atoms_[state]) == states.end()) {
            states.push_back(atoms_[state]);
        }
    }
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_[wmState], XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atoms_[wmDesktop], XCB_ATOM_CARDINAL, 32,
                        1, &allDesktops);
    xcb_flush(connection_);
}

} // namespace quillvoce::x11
