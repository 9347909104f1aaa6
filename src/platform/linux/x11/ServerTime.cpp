#include "platform/linux/x11/ServerTime.h"

namespace quillvoce::x11 {

namespace {
// A learnt distance that would make an event older than this is taken as out of date (the server's
// clock jumped, or the two clocks drifted apart).
constexpr double longestPlausibleDelay = 1.0;
} // namespace

double ServerTime::toLocal(std::uint32_t serverMs, double receivedAt) {
    if (last_ && serverMs<*last_&& * last_ - serverMs> 0x8000'0000u) {
        ++wraps_;
    }
    last_ = serverMs;
    const double server = static_cast<double>((wraps_ << 32) + serverMs) / 1000.0;
    const double distance = receivedAt - server;
    if (!offset_ || distance < *offset_ || distance - *offset_ > longestPlausibleDelay) {
        offset_ = distance;
    }
    return server + *offset_;
}

} // namespace quillvoce::x11
