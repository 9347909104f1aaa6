#include "ui/OverlayGeometry.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>
#include <vector>

namespace quillvoce {
namespace {

using Kind = OverlayModel::Phase::Kind;

OverlayScreen screen(QRectF frame, QRectF visible = {}, double scale = 1) {
    return {frame, visible.isNull() ? frame : visible, scale};
}

struct PlacementCase {
    const char* layout;
    QRectF visible;
    Kind kind;
    OverlaySide side;
    double contentHeight;
    QRectF expected;
};

TEST(OverlayGeometry, PlacesEachPhaseBesideTheChosenEdgeCentredInTheVisibleArea) {
    const QRectF wide(0, 0, 1440, 900);
    // A second screen to the right of the first, below a 32-point panel.
    const QRectF beside(1920, 32, 1280, 992);
    const PlacementCase cases[] = {
        {"1440 wide, right", wide, Kind::recording, OverlaySide::right, 76, {1214, 412, 212, 76}},
        {"1440 wide, right", wide, Kind::transcribing, OverlaySide::right, 51, {1214, 424.5, 212, 51}},
        {"1440 wide, right", wide, Kind::success, OverlaySide::right, 52, {1214, 424, 212, 52}},
        {"1440 wide, right", wide, Kind::message, OverlaySide::right, 90.2, {1102, 404.5, 324, 91}},
        {"1440 wide, right", wide, Kind::recovery, OverlaySide::right, 104, {1102, 398, 324, 104}},
        {"1440 wide, left", wide, Kind::recording, OverlaySide::left, 76, {14, 412, 212, 76}},
        {"1440 wide, left", wide, Kind::message, OverlaySide::left, 70, {14, 415, 324, 70}},
        {"second screen", beside, Kind::recording, OverlaySide::right, 76, {2974, 490, 212, 76}},
        {"second screen", beside, Kind::recovery, OverlaySide::left, 100, {1934, 478, 324, 100}},
        {"300 wide", {0, 0, 300, 600}, Kind::message, OverlaySide::right, 80, {14, 260, 272, 80}},
        {"300 wide", {0, 0, 300, 600}, Kind::recovery, OverlaySide::left, 80, {14, 260, 272, 80}},
        {"300 wide", {0, 0, 300, 600}, Kind::recording, OverlaySide::right, 76, {74, 262, 212, 76}},
        {"200 wide", {0, 0, 200, 600}, Kind::transcribing, OverlaySide::right, 51, {14, 274.5, 172, 51}},
    };
    for (const PlacementCase& c : cases) {
        const double width = OverlayGeometry::width(c.kind, c.visible);
        EXPECT_EQ(OverlayGeometry::frame(c.visible, width, c.contentHeight, c.side), c.expected)
            << c.layout << ", phase " << static_cast<int>(c.kind);
    }
}

TEST(OverlayGeometry, PicksTheScreenThatHoldsTheTargetWindowsCentre) {
    const std::vector<OverlayScreen> screens = {screen({0, 0, 1920, 1080}), screen({1920, 0, 1280, 1024}),
                                                screen({-1280, 0, 1280, 1024})};
    const std::optional<std::size_t> main = 0;
    EXPECT_EQ(OverlayGeometry::screenFor(screens, QRectF(2000, 100, 800, 600), main), 1u);
    EXPECT_EQ(OverlayGeometry::screenFor(screens, QRectF(-1000, 100, 600, 400), main), 2u);
    // Mostly on the second screen, though it starts on the first.
    EXPECT_EQ(OverlayGeometry::screenFor(screens, QRectF(1800, 100, 800, 600), main), 1u);
    // A centre on the border between two screens belongs to one of them only, the one to its right.
    EXPECT_EQ(OverlayGeometry::screenFor(screens, QRectF(1820, 0, 200, 100), main), 1u);
    // Nowhere: the main screen, which need not be the first.
    EXPECT_EQ(OverlayGeometry::screenFor(screens, QRectF(5000, 5000, 100, 100), main), 0u);
    EXPECT_EQ(OverlayGeometry::screenFor(screens, QRectF(5000, 5000, 100, 100), 2), 2u);
    EXPECT_EQ(OverlayGeometry::screenFor(screens, std::nullopt, 1), 1u);
    // Without a main screen, the first.
    EXPECT_EQ(OverlayGeometry::screenFor(screens, std::nullopt, std::nullopt), 0u);
    EXPECT_EQ(OverlayGeometry::screenFor({}, QRectF(0, 0, 10, 10), std::nullopt), std::nullopt);
}

TEST(OverlayGeometry, ReadsTheTargetFrameInDevicePixelsOfScaledScreens) {
    // A screen drawn at twice the density spans twice its size in points on the X server.
    const std::vector<OverlayScreen> screens = {screen({0, 0, 1920, 1080}, {}, 2),
                                                screen({3840, 0, 1920, 1080}, {}, 1)};
    EXPECT_EQ(OverlayGeometry::screenFor(screens, QRectF(2400, 600, 800, 600), 0), 0u);
    EXPECT_EQ(OverlayGeometry::screenFor(screens, QRectF(3900, 600, 800, 600), 0), 1u);
}

} // namespace
} // namespace quillvoce
