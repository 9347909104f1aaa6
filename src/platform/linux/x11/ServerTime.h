#pragma once

#include <cstdint>
#include <optional>

namespace quillvoce::x11 {

// Places the X server's event timestamps (milliseconds, wrapping after 49 days) on this machine's
// monotonic clock, so that a gesture's timing is the user's and not how soon the listener got to read
// it. The distance between the clocks is learnt from the events themselves: the least delayed one tells
// it best.
class ServerTime {
  public:
    // Seconds of the local clock at which the server stamped `serverMs`, for an event read at
    // `receivedAt` (never later than that).
    double toLocal(std::uint32_t serverMs, double receivedAt);

  private:
    std::optional<std::uint32_t> last_;
    std::uint64_t wraps_ = 0;
    std::optional<double> offset_;
};

} // namespace quillvoce::x11
