#pragma once

#include "app/dictation/OverlayModel.h"
#include "core/OverlaySide.h"

#include <QRectF>
#include <cstddef>
#include <optional>
#include <span>

namespace quillvoce {

// A screen as the card's placement sees it, in the application's global coordinates: points (device
// independent pixels) with the origin at the top left of the desktop and y growing downwards.
struct OverlayScreen {
    QRectF frame;
    // The part not covered by the desktop's panels and docks.
    QRectF visibleFrame;
    // Device pixels per point.
    double scale = 1;
};

// Where the floating card goes: beside the chosen edge of the screen that holds the window being
// dictated into, centred vertically in what the desktop leaves visible.
namespace OverlayGeometry {

inline constexpr double narrowWidth = 212;
inline constexpr double wideWidth = 324;
inline constexpr double screenMargin = 14;

// The screen whose extent holds the centre of `targetFrame`, the first in the list when several do;
// else `mainScreen`, else the first screen; none when there are no screens. `targetFrame` is in the
// window system's own coordinates (device pixels from the top left of the desktop, as an X server
// gives them): a screen spans its frame's size times its scale from its frame's origin there.
std::optional<std::size_t> screenFor(std::span<const OverlayScreen> screens,
                                     std::optional<QRectF> targetFrame,
                                     std::optional<std::size_t> mainScreen);

// Wide for the texts that run long (messages and recovery), narrow for the rest, and never wider than
// the visible area less a margin on both sides.
double width(OverlayModel::Phase::Kind kind, const QRectF& visibleFrame);

// The card's frame for its width and the height its content asks (rounded up to a whole point).
QRectF frame(const QRectF& visibleFrame, double width, double contentHeight, OverlaySide side);

} // namespace OverlayGeometry

} // namespace quillvoce
