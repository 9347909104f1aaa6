/*
 * Checks when the overlay card shows and hides, where it sits, how it is cut to shape, and what
 * replaces it where it would take the focus. show() takes a phase and, as its last argument, the
 * seconds until it hides, if it should. Nothing waits for real time: hides fall due only when the
 * test advances the manual clock. The fake panels and notifications hold the desktop's abilities
 * as plain flags and record what the controller asked of them.
 */
#include "ui/OverlayController.h"

#include "ManualTime.h"
#include "QtPrinters.h"
#include "app/settings/PreferencesStore.h"
#include "platform/fake/FakeDesktopNotifications.h"
#include "platform/fake/FakeFloatingPanels.h"
#include "ui/OverlayPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using Phase = OverlayModel::Phase;

// The controller on the off-screen platform's one screen, with time driven by the test.
class OverlayControllerTest : public testing::Test {
  protected:
    // The card is placed within the area left free by the desktop's own bars, so expectations are
    // measured from it and not from the full screen.
    QRect visible() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    QTemporaryDir directory;
    // Declaration order matters from here on: each member is built from those above it, and
    // destruction runs in reverse, so the controller goes before the clock, panels and preferences
    // it was given.
    DefaultsDatabase defaults{directory.path() + QStringLiteral("/defaults.json")};
    PreferencesStore preferences{defaults};
    test::ManualTime time;
    FakeFloatingPanels panels;
    OverlayController overlay{preferences, time, panels};
};

TEST_F(OverlayControllerTest, OnlyTheLatestRequestDecidesWhenTheCardHides) {
    EXPECT_FALSE(overlay.panel().isVisible()) << "hidden until first shown";

    // The two steps straddle the 2.5 seconds: still up at 2.4, gone at 2.6.
    overlay.show(Phase::message(QStringLiteral("Recording failed"), true), std::nullopt, 2.5);
    time.advance(2.4);
    EXPECT_TRUE(overlay.panel().isVisible());
    time.advance(0.2);
    EXPECT_FALSE(overlay.panel().isVisible()) << "hidden after its time";

    overlay.show(Phase::message(QStringLiteral("Recording failed"), true), std::nullopt, 2.5);
    time.advance(1);
    // One second into the wait, this show replaces the pending hide. The clock then reaches six
    // seconds after the first show, well past 2.5, and the card must still be up.
    overlay.show(Phase::transcribing(), std::nullopt, std::nullopt);
    time.advance(5);
    EXPECT_TRUE(overlay.panel().isVisible()) << "a phase without a hide stays up";

    overlay.hide(0);
    overlay.show(Phase::success(QStringLiteral("Copied to clipboard")), std::nullopt, std::nullopt);
    time.advance(1);
    EXPECT_TRUE(overlay.panel().isVisible()) << "a show right after hide(0) wins";

    overlay.hide(0);
    EXPECT_TRUE(overlay.panel().isVisible()) << "a hide is never done on the spot";
    // Advancing by nothing still runs what is already due, which is how a hide after 0 seconds
    // takes effect.
    time.advance(0);
    EXPECT_FALSE(overlay.panel().isVisible());
}

TEST_F(OverlayControllerTest, ShowingTheRecordingResetsTimeAndLevel) {
    // Set on the model directly, so that there are old values for a phase to keep or clear.
    overlay.model().setElapsed(187.3);
    overlay.model().setLevel(0.7f);
    overlay.show(Phase::success(QStringLiteral("Copied to clipboard")), std::nullopt, std::nullopt);
    EXPECT_EQ(overlay.model().elapsed(), 187.3) << "other phases leave them";

    overlay.show(Phase::recording(), std::nullopt, std::nullopt);
    EXPECT_EQ(overlay.model().elapsed(), 0.0);
    EXPECT_EQ(overlay.model().level(), 0.0f);
}

TEST_F(OverlayControllerTest, SizesAndPlacesTheCardForEachPhaseAndSide) {
    overlay.show(Phase::recording(), std::nullopt, std::nullopt);
    const QRect recording = overlay.panel().geometry();
    EXPECT_EQ(recording.width(), 212);
    // QRect::right() is the last column inside, one less than the true edge, hence the + 1 on both
    // sides. On an area 800 wide starting at 0, the card spans columns 574 to 785, leaving 14
    // free.
    EXPECT_EQ(recording.right() + 1, visible().right() + 1 - 14);
    // Centres are whole pixels, so an odd difference in height can put them one apart.
    EXPECT_NEAR(recording.center().y(), visible().center().y(), 1);
    // The application's icon, 42 high, between the card's margins.
    EXPECT_EQ(recording.height(), 42 + 2 * 11 + 2 * 6);

    overlay.show(Phase::message(QStringLiteral("Cancelled"), false), std::nullopt, std::nullopt);
    const QRect shortMessage = overlay.panel().geometry();
    EXPECT_EQ(shortMessage.width(), 324);
    overlay.show(
        Phase::message(QStringLiteral("The recogniser could not read the recording, because the file "
                                      "it was given ended before its header said it would. Try "
                                      "again, and if it happens again, record a little longer."),
                       true),
        std::nullopt, std::nullopt);
    const QRect longMessage = overlay.panel().geometry();
    // Two more lines than the short message, at no less than 13 pixels each, make at least 26
    // more.
    EXPECT_GE(longMessage.height(), shortMessage.height() + 2 * 13) << "wraps onto three lines at least";
    // A taller card must grow both up and down, staying centred.
    EXPECT_NEAR(longMessage.center().y(), visible().center().y(), 1);

    // The new side is expected at the next show, with the same controller and a card that is
    // already up.
    preferences.setSide(OverlaySide::left);
    overlay.show(Phase::transcribing(), std::nullopt, std::nullopt);
    EXPECT_EQ(overlay.panel().geometry().left(), visible().left() + 14);
    EXPECT_EQ(overlay.panel().geometry().width(), 212);
}

TEST_F(OverlayControllerTest, CutsTheCardToShapeWhereNothingBlendsIt) {
    panels.translucency = true;
    overlay.show(Phase::transcribing(), std::nullopt, std::nullopt);
    // An empty mask means the window is not cut at all.
    EXPECT_TRUE(overlay.panel().mask().isEmpty());

    // Changed while the card is up: the mask has to follow at the next show, not just when the
    // controller is built.
    panels.translucency = false;
    overlay.show(Phase::transcribing(), std::nullopt, std::nullopt);
    const QRegion shape = overlay.panel().mask();
    // A mask is in the window's own coordinates, so the geometry is moved to the origin first. The
    // 6 pixels taken off each side are the margin around the card: a window 212 wide leaves a card
    // 200 wide, from 6 to 205.
    const QRect card =
        overlay.panel().geometry().translated(-overlay.panel().position()).adjusted(6, 6, -6, -6);
    EXPECT_EQ(shape.boundingRect(), card);
    EXPECT_FALSE(shape.contains(card.topLeft())) << "the rounded corner is cut away";
    EXPECT_TRUE(shape.contains(card.center()));
}

TEST_F(OverlayControllerTest, AsksForEveryWorkspaceEachTimeTheCardAppears) {
    overlay.show(Phase::recording(), std::nullopt, std::nullopt);
    // The card is already up, so this show must not prepare the window again; its hide after one
    // second makes the next show a new appearance.
    overlay.show(Phase::transcribing(), std::nullopt, 1.0);
    EXPECT_EQ(panels.preparedWindows.size(), 1u) << "only when it comes up";
    time.advance(1.0);
    overlay.show(Phase::success(QStringLiteral("Copied to clipboard")), std::nullopt, std::nullopt);
    ASSERT_EQ(panels.preparedWindows.size(), 2u);
    EXPECT_EQ(panels.preparedWindows[1], overlay.panel().winId());
}

TEST_F(OverlayControllerTest, WhereTheCardWouldTakeTheFocusAndNothingNotifiesDictationsGoOnWithoutACard) {
    // Set before the second controller is built, which then has no panel. The fixture's own
    // controller was built earlier and is never shown here.
    panels.focusKeptAway = false;
    FakeDesktopNotifications notifications;
    notifications.isAvailable = false;
    OverlayController withoutCard{preferences, time, panels, &notifications};
    EXPECT_FALSE(withoutCard.hasPanel());
    withoutCard.show(Phase::recording(), std::nullopt, std::nullopt);
    withoutCard.show(Phase::recovery(QStringLiteral("No text field to paste into. Copy your transcript instead.")),
                     std::nullopt, std::nullopt);
    // Hiding and letting the hide fall due must also work with no panel to act on.
    withoutCard.hide(0);
    time.advance(1);
    EXPECT_TRUE(panels.preparedWindows.empty());
    EXPECT_TRUE(notifications.shown.empty());
    // This covers the windows of both controllers, as the list holds the whole application's
    // top-level windows.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        EXPECT_FALSE(window->isVisible());
    }
}

// Where the card would take the focus, what it would say at the end of a dictation is a notification,
// shown and taken away on the card's schedule, and the recovery card's button is the notification's.
TEST_F(OverlayControllerTest, WhereTheCardWouldTakeTheFocusItsOutcomesAreNotifications) {
    panels.focusKeptAway = false;
    FakeDesktopNotifications notifications;
    OverlayController notifying{preferences, time, panels, &notifications};
    EXPECT_FALSE(notifying.hasPanel());
    int copies = 0;
    // Counts copies, to show below that the notification's button reaches the same handler as the
    // card's.
    notifying.model().onCopy = [&copies] { ++copies; };
    using Shown = FakeDesktopNotifications::Shown;

    notifying.show(Phase::recording(), std::nullopt, std::nullopt);
    notifying.show(Phase::transcribing(), std::nullopt, std::nullopt);
    EXPECT_TRUE(notifications.shown.empty()) << "the tray tells what goes on meanwhile";

    notifying.show(Phase::recovery(QStringLiteral("Pasted in Foot")), std::nullopt, 1.5);
    EXPECT_EQ(notifications.shown.back(), (Shown{"Pasted in Foot", "Copy text"}));
    // 1.4 and then 1.6 seconds, on either side of the 1.5 asked for.
    time.advance(1.4);
    EXPECT_TRUE(notifications.open);
    time.advance(0.2);
    EXPECT_FALSE(notifications.open) << "gone when the card would have gone";

    notifying.show(Phase::recovery(QStringLiteral("No text field to paste into. Copy your transcript instead.")),
                   std::nullopt, std::nullopt);
    EXPECT_EQ(notifications.shown.back(),
              (Shown{"No text field to paste into. Copy your transcript instead.", "Copy text"}));
    time.advance(60);
    EXPECT_TRUE(notifications.open) << "a recovery stays until something replaces it";
    // Stands for the user pressing the button.
    notifications.onAction();
    EXPECT_EQ(copies, 1);

    notifying.show(Phase::message(QStringLiteral("No speech detected"), true), std::nullopt, std::nullopt);
    // A message has no button, so the second field is empty.
    EXPECT_EQ(notifications.shown.back(), (Shown{"No speech detected", std::nullopt}));
    notifying.show(Phase::recording(), std::nullopt, std::nullopt);
    EXPECT_FALSE(notifications.open) << "a new dictation takes the last outcome away";

    notifying.show(Phase::success(QStringLiteral("Copied to clipboard")), std::nullopt, std::nullopt);
    EXPECT_EQ(notifications.shown.back(), (Shown{"Copied to clipboard", std::nullopt}));
    notifying.hide(0);
    EXPECT_TRUE(notifications.open) << "a hide is never done on the spot";
    time.advance(0);
    EXPECT_FALSE(notifications.open);
    // Two recoveries, one message and one success make four; the two recording shows and the
    // transcribing one add nothing.
    EXPECT_EQ(notifications.shown.size(), 4u) << "one for each outcome, none for the phases between";
}

} // namespace
} // namespace quillvoce
