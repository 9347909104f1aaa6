#pragma once

#include "platform/Clipboard.h"
#include "platform/linux/x11/XcbConnection.h"

#include <chrono>
#include <functional>
#include <mutex>

namespace quillvoce::x11 {

// Reads every type that the owner of an X selection offers, over a connection and window of its own,
// with the property type and unit size of each. The owner is another program and may hang, go away or
// never stop sending: each answer (and each chunk of a large one) is waited for at most `patience`, the
// whole read takes at most `deadline`, and a list of types longer than `maxTypes` is not read. One read at
// a time; callable from any thread.
class SelectionReader {
  public:
    static constexpr std::chrono::milliseconds patience{1000};
    static constexpr std::chrono::milliseconds deadline{5000};
    static constexpr std::size_t maxTypes = 1024;

    // Takes over a connection of its own.
    explicit SelectionReader(std::unique_ptr<XcbConnection> connection);
    ~SelectionReader();

    // See Clipboard::read().
    std::optional<ClipboardContents> read(xcb_atom_t selection, std::size_t maxBytes);

  private:
    using Clock = std::chrono::steady_clock;
    // What one read may still take.
    struct Remaining {
        std::size_t bytes;
        Clock::time_point end;
    };
    // One type's value as the owner labelled it.
    struct Value {
        std::string bytes;
        xcb_atom_t type;
        std::uint8_t format;
    };

    std::optional<Value> convert(xcb_atom_t selection, xcb_atom_t target, Remaining& remaining);
    std::optional<Value> readIncrementally(Remaining& remaining);
    // The next event of this connection that `matches`; none when `patience` passes without one, or the
    // end of the read.
    xcb_generic_event_t* waitFor(const std::function<bool(const xcb_generic_event_t*)>& matches,
                                 Clock::time_point end);

    std::mutex lock_;
    std::unique_ptr<XcbConnection> connection_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
};

} // namespace quillvoce::x11
