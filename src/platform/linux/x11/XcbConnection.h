#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <xcb/xcb.h>

namespace quillvoce::x11 {

// One connection to the X server of DISPLAY, closed with this object. Thread-safe (as xcb is).
class XcbConnection {
  public:
    // None when there is no X server to reach.
    static std::unique_ptr<XcbConnection> open();
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // The atom of `name`, created when missing; XCB_ATOM_NONE when the server did not answer.
    xcb_atom_t atom(std::string_view name);
    std::optional<std::string> atomName(xcb_atom_t atom);

    // A property's bytes (any type, read whole); none when the window does not have it.
    std::optional<std::string> property(xcb_window_t window, xcb_atom_t property);
    std::optional<std::uint32_t> cardinal(xcb_window_t window, xcb_atom_t property);

    // The process of the client that created `window`, as the server knows it (X-Resource extension);
    // none for clients on other machines or servers without the extension.
    std::optional<std::int32_t> clientPid(xcb_window_t window);

  private:
    XcbConnection(xcb_connection_t* connection, xcb_window_t root);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::mutex atomsLock_;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};

// The reply of an xcb request, freed with it.
template <class Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;
template <class Reply> XcbReply<Reply> xcbReply(Reply* reply) {
    return XcbReply<Reply>(reply, &std::free);
}

} // namespace quillvoce::x11
