#include "platform/linux/x11/X11ActiveWindow.h"

#include <array>

namespace quillvoce::x11 {

X11ActiveWindow::X11ActiveWindow() : connection_(XcbConnection::open()) {}

std::optional<FrontmostApplication> X11ActiveWindow::frontmost() {
    if (!connection_) {
        return std::nullopt;
    }
    XcbConnection& x = *connection_;
    const std::optional<std::uint32_t> active = x.cardinal(x.root(), x.atom("_NET_ACTIVE_WINDOW"));
    if (!active || *active == XCB_WINDOW_NONE) {
        return std::nullopt;
    }
    const xcb_window_t window = *active;
    FrontmostApplication application;
    application.window = window;
    if (const auto pid = x.cardinal(window, x.atom("_NET_WM_PID"))) {
        application.pid = static_cast<std::int32_t>(*pid);
    } else {
        application.pid = x.clientPid(window).value_or(0);
    }
    // WM_CLASS holds the instance and the class, each ended by a zero byte.
    const std::string classes = x.property(window, XCB_ATOM_WM_CLASS).value_or(std::string());
    const std::string instance = classes.substr(0, classes.find('\0'));
    std::string windowClass =
        classes.size() > instance.size() ? classes.substr(instance.size() + 1) : std::string();
    windowClass = windowClass.substr(0, windowClass.find('\0'));
    std::optional<std::string> applicationId = x.property(window, x.atom("_GTK_APPLICATION_ID"));

    if (const auto entry = entries_.forWindow(instance, windowClass, applicationId)) {
        application.name = entry->name;
        application.identifier = entry->id;
    } else if (!windowClass.empty()) {
        application.name = windowClass;
        application.identifier = applicationId ? applicationId : std::optional(windowClass);
    }
    application.terminal = terminalPasteGesture(windowClass);
    if (!application.terminal) {
        application.terminal = terminalPasteGesture(instance);
    }
    application.frame = frame(window);
    return application;
}

std::optional<WindowFrame> X11ActiveWindow::frame(xcb_window_t window) {
    xcb_connection_t* c = connection_->get();
    const auto geometry = xcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    const auto origin = xcbReply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, connection_->root(), 0, 0), nullptr));
    if (!geometry || !origin) {
        return std::nullopt;
    }
    WindowFrame frame{static_cast<double>(origin->dst_x), static_cast<double>(origin->dst_y),
                      static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
    // The window manager's decorations (left, right, top, bottom) belong to the frame people see.
    const std::optional<std::string> extents =
        connection_->property(window, connection_->atom("_NET_FRAME_EXTENTS"));
    if (extents && extents->size() >= 4 * sizeof(std::uint32_t)) {
        std::array<std::uint32_t, 4> sides{};
        extents->copy(reinterpret_cast<char*>(sides.data()), sizeof sides);
        frame.x -= sides[0];
        frame.y -= sides[2];
        frame.width += sides[0] + sides[1];
        frame.height += sides[2] + sides[3];
    }
    return frame;
}

} // namespace quillvoce::x11
