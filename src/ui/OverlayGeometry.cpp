/*
 * Works out from plain values, without any state, which screen the card goes on, how wide it is
 * and where it stands. A caller passes the chosen screen's visible frame to width(), measures the
 * content at that width, and gives both to frame().
 */
#include "ui/OverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace quillvoce::OverlayGeometry {

namespace {

// Half-open, so that a point on the border of two screens side by side belongs to one of them only.
bool holds(const QRectF& area, const QPointF& point) {
    return point.x() >= area.left() && point.x() < area.right() && point.y() >= area.top() &&
           point.y() < area.bottom();
}

} // namespace

std::optional<std::size_t> screenFor(std::span<const OverlayScreen> screens,
                                     std::optional<QRectF> targetFrame,
                                     std::optional<std::size_t> mainScreen) {
    if (screens.empty()) {
        return std::nullopt;
    }
    if (targetFrame) {
        const QPointF centre = targetFrame->center();
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const OverlayScreen& screen = screens[i];
            // Only the size is scaled, not the origin: a screen of 1280 by 720 points at (1920, 0)
            // with scale 2 covers x from 1920 up to 4480 and y from 0 up to 1440.
            const QRectF extent(screen.frame.topLeft(), screen.frame.size() * screen.scale);
            if (holds(extent, centre)) {
                return i;
            }
        }
    }
    // An index beyond the list is passed over, so the answer can always be used to index
    // `screens`.
    if (mainScreen && *mainScreen < screens.size()) {
        return mainScreen;
    }
    return 0;
}

double width(OverlayModel::Phase::Kind kind, const QRectF& visibleFrame) {
    using Kind = OverlayModel::Phase::Kind;
    const double wanted = kind == Kind::message || kind == Kind::recovery ? wideWidth : narrowWidth;
    // With 300 points visible, a message gets 272 (300 less two margins of 14) instead of 324.
    return std::min(wanted, visibleFrame.width() - 2 * screenMargin);
}

QRectF frame(const QRectF& visibleFrame, double width, double contentHeight, OverlaySide side) {
    const double height = std::ceil(contentHeight);
    const double x = side == OverlaySide::right ? visibleFrame.right() - width - screenMargin
                                                : visibleFrame.left() + screenMargin;
    // For a visible area of 1920 by 1040 at the origin, a width of 212 and a content height of
    // 99.2, the height becomes 100, y is 520 - 50 = 470, and x on the right is 1920 - 212 - 14 =
    // 1694.
    const double y = visibleFrame.center().y() - height / 2;
    return {x, y, width, height};
}

} // namespace quillvoce::OverlayGeometry
