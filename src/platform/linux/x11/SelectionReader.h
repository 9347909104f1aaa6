#pragma once

#include "platform/Clipboard.h"
#include "platform/linux/x11/XcbConnection.h"

#include <chrono>
#include <functional>
#include <mutex>

namespace quillvoce::x11 {

// Reads every type that the owner of an X selection offers, over a connection and window of its own.
// The owner is another program and may hang or go away: each answer (and each chunk of a large one) is
// waited for at most `patience`. One read at a time; callable from any thread.
class SelectionReader {
  public:
    static constexpr std::chrono::milliseconds patience{1000};

    // Takes over a connection of its own.
    explicit SelectionReader(std::unique_ptr<XcbConnection> connection);
    ~SelectionReader();

    // See Clipboard::read().
    std::optional<ClipboardContents> read(xcb_atom_t selection, std::size_t maxBytes);

  private:
    struct Remaining {
        std::size_t bytes;
    };

    std::optional<std::string> convert(xcb_atom_t selection, xcb_atom_t target, Remaining& remaining);
    std::optional<std::string> readIncrementally(Remaining& remaining);
    // The next event of this connection that `matches`, none when `patience` passes without one.
    xcb_generic_event_t* waitFor(const std::function<bool(const xcb_generic_event_t*)>& matches);

    std::mutex lock_;
    std::unique_ptr<XcbConnection> connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
};

} // namespace quillvoce::x11
