/*
 * Opens a connection to the X server and wraps the requests that the X11 code needs in calls that
 * block for the reply. open() is the way in: it hands out an object only once the connection works
 * and its screen's root window is known. The lookups turn a missing reply into none or
 * XCB_ATOM_NONE instead of reporting an error. Atoms are remembered by name; the other answers are
 * asked for anew on each call.
 */
#include "platform/linux/x11/XcbConnection.h"

#include <cstdlib>
#include <xcb/res.h>

namespace quillvoce::x11 {

std::unique_ptr<XcbConnection> XcbConnection::open() {
    if (std::getenv("DISPLAY") == nullptr) {
        return nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() does not return null on failure but a connection in an error state, which
    // still has to be released with xcb_disconnect().
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks to the screen that DISPLAY names: ":0.1" gives screenNumber 1 and so one step. If the
    // server has fewer screens, rem reaches 0 and the open fails.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<XcbConnection>(new XcbConnection(connection, screens.data->root));
}

XcbConnection::XcbConnection(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root) {}

XcbConnection::~XcbConnection() {
    xcb_disconnect(connection_);
}

xcb_atom_t XcbConnection::atom(std::string_view name) {
    // Held during the round trip too, so threads asking for the same new name send one request
    // between them.
    const std::lock_guard guard(atomsLock_);
    if (const auto found = atoms_.find(name); found != atoms_.end()) {
        return found->second;
    }
    const auto reply = xcbReply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    if (!reply) {
        // A failure is not stored, so the next call for this name asks again.
        return XCB_ATOM_NONE;
    }
    atoms_.emplace(std::string(name), reply->atom);
    return reply->atom;
}

std::optional<std::string> XcbConnection::atomName(xcb_atom_t atom) {
    const auto reply =
        xcbReply(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    // The name in the reply has no terminating zero, hence the explicit length.
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::optional<std::string> XcbConnection::property(xcb_window_t window, xcb_atom_t property) {
    // Long enough for every property read here (names, classes, pids) in one request.
    constexpr std::uint32_t maxLongs = 1 << 16;
    const auto reply = xcbReply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxLongs), nullptr));
    // Type none means the window lacks the property. One that exists but is empty passes this test
    // and gives an empty string.
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::optional<std::uint32_t> XcbConnection::cardinal(xcb_window_t window, xcb_atom_t property) {
    // The parameter hides the method of the same name, hence this->. Only the first four bytes
    // count, and a shorter value gives none.
    const std::optional<std::string> bytes = this->property(window, property);
    if (!bytes || bytes->size() < sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    bytes->copy(reinterpret_cast<char*>(&value), sizeof value);
    return value;
}

std::optional<std::int32_t> XcbConnection::clientPid(xcb_window_t window) {
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto reply = xcbReply(xcb_res_query_client_ids_reply(
        connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        // Each id in the reply says in its mask what kind it is; its value is read only if it is a
        // pid and has at least one word.
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(ids.data) >= 1) {
            return static_cast<std::int32_t>(*xcb_res_client_id_value_value(ids.data));
        }
    }
    return std::nullopt;
}

} // namespace quillvoce::x11
