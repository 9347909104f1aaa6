/*
 * Shows the real overlay card on a two-screen X desktop and checks which screen it lands on. A
 * target window is moved to the second screen, and its frame, read back from the X server, goes to
 * the first show. Later shows pass no frame, and a timed hide comes before the last one. Each step
 * builds on where the card was left, so their order matters.
 */
#include "DesktopSession.h"
#include "app/runtime/QtTimerSource.h"
#include "app/settings/PreferencesStore.h"
#include "platform/linux/x11/X11FloatingPanels.h"
#include "ui/OverlayController.h"
#include "ui/OverlayPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using Phase = OverlayModel::Phase;

// Runs on the two screens of QUILLVOCE_DESKTOP_HEADS=2 scripts/ci/with-desktop: 1920x1080 (primary) and
// 1280x1024 to its right.
TEST(OverlayOnTwoScreens, FollowsTheTargetToItsScreenUntilTheCardHasBeenHidden) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "needs the two-screen desktop";
    ASSERT_EQ(screens[1]->geometry(), QRect(1920, 0, 1280, 1024));

    QTemporaryDir directory;
    DefaultsDatabase defaults(directory.path() + QStringLiteral("/defaults.json"));
    PreferencesStore preferences(defaults);
    QtTimerSource timers;
    const auto panels = x11::X11FloatingPanels::forApplication();
    ASSERT_NE(panels, nullptr);
    OverlayController overlay(preferences, timers, *panels);
    test::DesktopSession desktop;
    ASSERT_TRUE(desktop.startTarget());

    // The target window moves to the second screen.
    ASSERT_TRUE(test::runXClient(QStringLiteral("xdotool"),
                                 {QStringLiteral("windowsize"), QString::number(desktop.targetWindow()),
                                  QStringLiteral("900"), QStringLiteral("700")}));
    ASSERT_TRUE(test::runXClient(QStringLiteral("xdotool"),
                                 {QStringLiteral("windowmove"), QString::number(desktop.targetWindow()),
                                  QStringLiteral("2100"), QStringLiteral("120")}));
    std::optional<test::ServerWindow> target;
    // The move takes effect in the server some time after xdotool asks for it, so poll. The last
    // poll also leaves the frame in `target` for the first show.
    ASSERT_TRUE(test::eventually([&] {
        target = test::DesktopSession::serverWindow(desktop.targetWindow());
        return target && target->frame.left() >= 1920;
    }));

    test::FrameWatch frames(overlay.panel());
    auto showCard = [&](const Phase& phase, std::optional<QRectF> targetFrame,
                        std::optional<double> autoHide) {
        // Start waiting before show, and read the window only after a frame has arrived, so the
        // geometry belongs to this phase.
        frames.awaitNext();
        overlay.show(phase, targetFrame, autoHide);
        EXPECT_TRUE(frames.arrived());
        // If the server has no such window, a default one is returned and the position checks
        // fail, rather than an empty optional being read.
        return test::DesktopSession::serverWindow(overlay.panel().winId()).value_or(test::ServerWindow{});
    };

    test::ServerWindow card = showCard(Phase::recording(), QRectF(target->frame), std::nullopt);
    // QRect::right() is left + width - 1, hence the + 1. The second screen ends at 1920 + 1280 =
    // 3200, so the card's edge is expected at 3186.
    EXPECT_EQ(card.frame.right() + 1, 3200 - 14) << "at the second screen's edge";
    // Centred vertically: 1024 / 2 = 512, with a pixel of tolerance for rounding.
    EXPECT_NEAR(card.frame.top() + card.frame.height() / 2.0, 512, 1);
    EXPECT_TRUE(test::DesktopSession::save(test::DesktopSession::grab(card.frame.adjusted(-14, -14, 14, 14)),
                                           QStringLiteral("overlay-second-screen")));

    // The dictation's next phases come without a frame, and stay on that screen.
    EXPECT_EQ(showCard(Phase::transcribing(), std::nullopt, std::nullopt).frame.right() + 1, 3200 - 14);
    EXPECT_EQ(
        showCard(Phase::success(QStringLiteral("Transcription complete.")), std::nullopt, 0.2).frame.right() +
            1,
        3200 - 14);
    // The card must be gone before the next show, since hiding is what ends its stay on the second
    // screen.
    ASSERT_TRUE(test::eventually([&] { return !overlay.panel().isVisible(); }, 5));

    // Once hidden, a message without a frame goes to the primary screen.
    card = showCard(Phase::message(QStringLiteral("Cancelled"), false), std::nullopt, std::nullopt);
    EXPECT_EQ(card.frame.right() + 1, 1920 - 14);
    EXPECT_NEAR(card.frame.top() + card.frame.height() / 2.0, 540, 1);
}

} // namespace
} // namespace quillvoce
