/*
 * Stores the level and elapsed time and signals only when a value differs, so equal updates emit
 * nothing.
 */
#include "app/dictation/OverlayModel.h"

namespace quillvoce {

void OverlayModel::setLevel(float level) {
    if (level_ != level) {
        level_ = level;
        emit levelChanged();
    }
}

void OverlayModel::setElapsed(double seconds) {
    if (elapsed_ != seconds) {
        elapsed_ = seconds;
        emit elapsedChanged();
    }
}

} // namespace quillvoce
