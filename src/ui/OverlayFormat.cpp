/*
 * Turns seconds and a sound level into what the card draws, keeping no state.
 */
#include "ui/OverlayFormat.h"

#include "core/RecordingLimit.h"

#include <cmath>

namespace quillvoce {

QString OverlayFormat::timeString(double seconds) {
    // Cut, not rounded: 59.9 gives "00:59". Minutes do not roll over into hours: 3600 gives
    // "60:00".
    const auto whole = static_cast<long long>(std::trunc(seconds));
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QString OverlayFormat::recordingTime(double elapsed) {
    return timeString(elapsed) + QStringLiteral(" / ") + timeString(RecordingLimit::maxSeconds);
}

bool OverlayFormat::isBarLit(float level, int index, int count) {
    // With five bars, index 2 needs a level above 0.4. The casts matter: integer division would
    // give 0 for each index below `count`.
    return level > static_cast<float>(index) / static_cast<float>(count);
}

} // namespace quillvoce
