#include "platform/linux/x11/KeyboardGrabbers.h"

#include "platform/linux/x11/XcbConnection.h"

#include <algorithm>

namespace quillvoce::x11 {

namespace {

enum class Holder { none, anotherClient, unknown };

// A grab request for a window that is not mapped: the server checks for another client's grab before
// whether the window can be seen, so it answers "already grabbed" or "not viewable" and never takes the
// keyboard from the focused application, not even for a moment.
Holder holderSeenFrom(xcb_connection_t* connection, xcb_window_t unmappedWindow) {
    const auto grab =
        xcbReply(xcb_grab_keyboard_reply(connection,
                                         xcb_grab_keyboard(connection, 0, unmappedWindow, XCB_CURRENT_TIME,
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                         nullptr));
    if (!grab) {
        return Holder::unknown;
    }
    if (grab->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME); // a window mapped after all
        xcb_flush(connection);
    }
    return grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED || grab->status == XCB_GRAB_STATUS_FROZEN
               ? Holder::anotherClient
               : Holder::none;
}

} // namespace

KeyboardGrabbers& KeyboardGrabbers::shared() {
    static KeyboardGrabbers instance;
    return instance;
}

void KeyboardGrabbers::add(xcb_connection_t* connection) {
    const std::lock_guard guard(lock_);
    own_.push_back(connection);
}

void KeyboardGrabbers::remove(xcb_connection_t* connection) {
    const std::lock_guard guard(lock_);
    // One entry for each add, so that two users of one connection can come and go apart.
    if (const auto found = std::find(own_.begin(), own_.end(), connection); found != own_.end()) {
        own_.erase(found);
    }
}

bool KeyboardGrabbers::anotherProgramHoldsTheKeyboard(xcb_connection_t* connection,
                                                      xcb_window_t unmappedWindow) {
    if (holderSeenFrom(connection, unmappedWindow) != Holder::anotherClient) {
        return false;
    }
    // The connection that holds the grab itself sees nobody else holding it.
    const std::lock_guard guard(lock_);
    return std::none_of(own_.begin(), own_.end(), [unmappedWindow](xcb_connection_t* own) {
        return holderSeenFrom(own, unmappedWindow) == Holder::none;
    });
}

} // namespace quillvoce::x11
