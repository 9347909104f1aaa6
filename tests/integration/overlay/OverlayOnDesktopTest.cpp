/*
 * Shows the overlay card on a real X server and checks it from outside: xwininfo and xprop tell
 * where the window is and which state it has, xdotool moves the mouse and types, and screen grabs
 * give the pixels. The fixture first gives another application's text field the focus, and most
 * tests then check that showing or clicking the card left it there. Whatever looks at the card
 * goes through showCard(), which waits for a new frame to reach the server. Pictures are saved
 * among the run's artifacts.
 */
#include "DesktopSession.h"
#include "QtPrinters.h"
#include "app/runtime/QtTimerSource.h"
#include "app/settings/PreferencesStore.h"
#include "platform/linux/x11/X11FloatingPanels.h"
#include "ui/OverlayController.h"
#include "ui/OverlayPanel.h"

#include <QAccessible>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using Phase = OverlayModel::Phase;

// The one 1920x1080 screen of scripts/ci/with-desktop, all of it visible (openbox has no panel).
constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;

// Searches depth first through the visual children, the item itself included, and answers the
// first match or null.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// In screen coordinates, which is what xdotool's mouse moves take.
QPoint centreOf(const QQuickItem& item) {
    return item.mapToGlobal(QPointF(item.width() / 2, item.height() / 2)).toPoint();
}

// Pictures show the card with as much around it as lies between it and the screen's edge.
constexpr int pictureMargin = 14;

// A card 212 wide gives a picture 240 wide, with the card's top left corner at pixel (14, 14). At
// the card's usual place the picture ends exactly at the screen's edge.
QRect pictureArea(const QRect& card) {
    return card.adjusted(-pictureMargin, -pictureMargin, pictureMargin, pictureMargin);
}

// Lets animations under way (the meter's 0.08 s) finish before a picture is taken.
void settle() {
    // An event loop rather than a sleep: the animations and the drawing run on this thread's
    // events and would stand still otherwise.
    test::TestLoop loop;
    QTimer::singleShot(300, [&] { loop.quit(); });
    loop.run();
}

// The card on the real X server and window manager, beside a text field of another application that
// has the keyboard focus.
class OverlayOnTheDesktop : public testing::Test {
  protected:
    // The frame watch needs the card's window, so the controller comes first. A failed assertion
    // here keeps the test body from running, so the tests can use these members unchecked.
    void SetUp() override {
        ASSERT_NE(panels, nullptr) << "not on an X server";
        overlay = std::make_unique<OverlayController>(preferences, timers, *panels);
        frames = std::make_unique<test::FrameWatch>(overlay->panel());
        ASSERT_TRUE(desktop.startTarget()) << "the typing target did not get the focus";
        const auto target = test::DesktopSession::serverWindow(desktop.targetWindow());
        ASSERT_TRUE(target.has_value());
        targetFrame = QRectF(target->frame);
    }

    OverlayPanel& panel() { return overlay->panel(); }

    // A missing item fails the test but still answers the root item, so that the caller has a
    // valid reference to go on with.
    QQuickItem& item(const char* name) {
        QQuickItem* found = findItem(panel().rootObject(), QString::fromLatin1(name));
        if (found == nullptr) {
            ADD_FAILURE() << "no item " << name << " in the card";
            return *panel().rootObject();
        }
        return *found;
    }

    // Shows the phase and answers the card as the server shows it, once its next frame is there.
    test::ServerWindow showCard(const Phase& phase, std::optional<QRectF> target = std::nullopt) {
        // Must come before show(): a frame drawn during it would otherwise not count, and one from
        // an earlier phase could pass for the new one.
        frames->awaitNext();
        overlay->show(phase, target, std::nullopt);
        // Not an ASSERT, which only works in functions returning void. If the server does not know
        // the window, the answer is an empty frame that is not viewable.
        EXPECT_TRUE(frames->arrived());
        return test::DesktopSession::serverWindow(panel().winId()).value_or(test::ServerWindow{});
    }

    void expectTypingReachesTheTarget(const QString& text) {
        ASSERT_TRUE(test::DesktopSession::type(text));
        // Only the end is compared, since the field keeps what was typed before.
        EXPECT_TRUE(test::eventually([&] { return desktop.typed().endsWith(text); }, 5))
            << "the target has " << desktop.typed().toStdString();
    }

    // The order of these members matters: each is built from those above it. Destruction runs the
    // other way, so the frame watch disconnects from the card's window before the controller goes,
    // and the controller goes before the preferences, timers and panels it was given.
    QTemporaryDir directory;
    DefaultsDatabase defaults{directory.path() + QStringLiteral("/defaults.json")};
    PreferencesStore preferences{defaults};
    QtTimerSource timers;
    // Null when the application is not on an X server, which SetUp() reports.
    std::unique_ptr<x11::X11FloatingPanels> panels = x11::X11FloatingPanels::forApplication();
    std::unique_ptr<OverlayController> overlay;
    std::unique_ptr<test::FrameWatch> frames;
    test::DesktopSession desktop;
    QRectF targetFrame;
};

struct PhaseCase {
    const char* name;
    Phase phase;
    // The expected width of the card in pixels.
    int width;
};

TEST_F(OverlayOnTheDesktop, EachPhaseShowsAtItsPlaceAndTypingStillReachesTheTarget) {
    const PhaseCase cases[] = {
        {"recording", Phase::recording(), 212},
        {"transcribing", Phase::transcribing(), 212},
        {"success", Phase::success(QStringLiteral("Copied to clipboard")), 212},
        {"message-note",
         Phase::message(QStringLiteral("No speech detected. Speak closer to the microphone and try again."),
                        false),
         324},
        {"message-error", Phase::message(QStringLiteral("Recording failed"), true), 324},
        {"recovery-pasted",
         Phase::recovery(QStringLiteral("Pasted in Typing target \u00b7 Five-minute limit reached")), 324},
        {"recovery-no-field",
         Phase::recovery(QStringLiteral("No text field to paste into. Copy your transcript instead.")), 324},
    };
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ServerWindow card = showCard(c.phase, targetFrame);
        // Gives the recording card a running time and a meter level to draw; settle() then lets
        // the meter reach it before the picture is taken.
        if (c.phase.kind() == Phase::Kind::recording) {
            overlay->model().setElapsed(67.4);
            overlay->model().setLevel(0.55f);
        }
        settle();
        EXPECT_EQ(card.frame.width(), c.width);
        EXPECT_EQ(card.frame.height(), panel().height());
        // QRect::right() is the last column inside the frame, hence the + 1: a card 212 wide
        // starts at 1694 and ends at 1906, which is 1920 - 14.
        EXPECT_EQ(card.frame.right() + 1, screenWidth - 14);
        // The middle is 540. An odd height cannot be centred on whole pixels, so one pixel of
        // difference is allowed.
        EXPECT_NEAR(card.frame.top() + card.frame.height() / 2.0, screenHeight / 2.0, 1);
        EXPECT_EQ(test::DesktopSession::activeWindow(), desktop.targetWindow()) << "the focus moved";

        const QImage picture = test::DesktopSession::grab(pictureArea(card.frame));
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(test::DesktopSession::save(picture, QStringLiteral("overlay-%1").arg(c.name)));
        // Pixel (14, 14) is the window's own corner and (2, 2) lies 12 pixels outside it each way.
        // With a compositor running, the last test makes this comparison instead.
        if (!panels->blendsTranslucency()) {
            // The window's corner, outside the rounded card, shows the target beneath it, not black.
            EXPECT_EQ(picture.pixel(pictureMargin, pictureMargin), picture.pixel(2, 2));
        }
    }
    // Typed after all the phases, so a focus lost to any of them and not given back would show
    // here.
    expectTypingReachesTheTarget(QStringLiteral("quill"));
}

TEST_F(OverlayOnTheDesktop, TheButtonsAnswerClicksWithoutTakingTheFocus) {
    int stops = 0;
    int copies = 0;
    int dismissals = 0;
    // The counters are compared with exactly 1 below, so a click that is answered twice before the
    // check does not pass.
    overlay->model().onStop = [&] { ++stops; };
    overlay->model().onCopy = [&] { ++copies; };
    overlay->model().onDismiss = [&] { ++dismissals; };

    showCard(Phase::recording(), targetFrame);
    ASSERT_TRUE(test::DesktopSession::click(centreOf(item("stopButton"))));
    // The click travels through the X server and comes back as an event, so it has to be waited
    // for.
    EXPECT_TRUE(test::eventually([&] { return stops == 1; }, 5));

    showCard(Phase::recovery(QStringLiteral("No text field to paste into. Copy your transcript instead.")));
    ASSERT_TRUE(test::DesktopSession::click(centreOf(item("copyButton"))));
    EXPECT_TRUE(test::eventually([&] { return copies == 1; }, 5));
    // Clicked on the same card as the copy button, so copying must leave the card up.
    ASSERT_TRUE(test::DesktopSession::click(centreOf(item("closeButton"))));
    EXPECT_TRUE(test::eventually([&] { return dismissals == 1; }, 5));

    EXPECT_EQ(test::DesktopSession::activeWindow(), desktop.targetWindow()) << "the focus moved";
    expectTypingReachesTheTarget(QStringLiteral("still here"));
}

TEST_F(OverlayOnTheDesktop, TheStopButtonIsNamedAndExplainsItselfOnHover) {
    const test::ServerWindow card = showCard(Phase::recording(), targetFrame);
    QQuickItem& stop = item("stopButton");

    // What a screen reader is told about the button: its role, name and description.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&stop);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Stop recording"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("Stop recording and transcribe"));

    // Turns null by itself if the help's window is deleted, so looking at it afterwards stays
    // valid.
    QPointer<QWindow> tip;
    auto helpAppears = [&] {
        return test::eventually(
            [&] {
                for (QWindow* window : QGuiApplication::topLevelWindows()) {
                    // A tooltip window can exist before it is on screen, so it is taken only once
                    // exposed.
                    if (window->type() == Qt::ToolTip && window->isExposed()) {
                        tip = window;
                    }
                }
                return !tip.isNull();
            },
            5);
    };
    // The help may be deleted or merely hidden; both count as gone.
    auto helpIsGone = [&] { return test::eventually([&] { return tip.isNull() || !tip->isVisible(); }, 5); };

    ASSERT_TRUE(test::DesktopSession::moveMouse(centreOf(stop)));
    ASSERT_TRUE(helpAppears());
    settle();
    // Copied while the help is up. It is in screen coordinates, like the button's lower edge it is
    // compared with.
    const QRect tipFrame = tip->geometry();
    EXPECT_GE(tipFrame.top(), stop.mapToGlobal(QPointF(0, stop.height())).y()) << "below the button";
    EXPECT_LE(tipFrame.right(), screenWidth - 1) << "on the screen";
    // The picture spans the card and the help together, with the usual margin around both.
    EXPECT_TRUE(
        test::DesktopSession::save(test::DesktopSession::grab(pictureArea(card.frame.united(tipFrame))),
                                   QStringLiteral("overlay-recording-help")));
    EXPECT_EQ(test::DesktopSession::activeWindow(), desktop.targetWindow()) << "the focus moved";

    // Far from the card, whose left edge is at 1694.
    ASSERT_TRUE(test::DesktopSession::moveMouse(QPoint(200, 200)));
    EXPECT_TRUE(helpIsGone()) << "the help goes with the pointer";

    ASSERT_TRUE(test::DesktopSession::moveMouse(centreOf(stop)));
    ASSERT_TRUE(helpAppears());
    // The pointer stays on the button this time, so only the hiding of the card can end the help.
    overlay->hide(0);
    EXPECT_TRUE(helpIsGone()) << "the help goes with the card";
}

TEST_F(OverlayOnTheDesktop, TheWindowManagerKeepsTheCardAboveOnEveryWorkspaceAndNeverFocusesIt) {
    // _NET_WM_USER_TIME is not checked below; it is read so that a failure prints it with the
    // rest.
    const QStringList names = {QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP"),
                               QStringLiteral("WM_HINTS"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                               QStringLiteral("_NET_WM_USER_TIME")};
    // Twice, because a window manager removes the state and the workspace from a window that is
    // withdrawn: they have to be set again for every showing.
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing == 1 ? "first showing" : "after a hide");
        showCard(Phase::transcribing(), targetFrame);
        const QString properties = test::DesktopSession::properties(panel().winId(), names);
        // The workspace 4294967295 is 0xFFFFFFFF, which stands for all workspaces. The input hint
        // set to False asks the window manager not to give the card the keyboard focus.
        for (const char* expected :
             {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
              "_NET_WM_DESKTOP(CARDINAL) = 4294967295", "Client accepts input or input focus: False",
              "_NET_WM_WINDOW_TYPE_UTILITY"}) {
            EXPECT_TRUE(properties.contains(QLatin1String(expected))) << expected << " in\n"
                                                                      << properties.toStdString();
        }
        overlay->hide(0);
        // Waits until the server has really unmapped the card, so that the next round is a new
        // showing. A window the server no longer knows counts as hidden.
        ASSERT_TRUE(test::eventually([&] {
            return !test::DesktopSession::serverWindow(panel().winId())
                        .value_or(test::ServerWindow{})
                        .viewable;
        }));
    }

    // The target raised over everything else still stays below the card.
    showCard(Phase::transcribing(), targetFrame);
    ASSERT_TRUE(test::runXClient(QStringLiteral("xdotool"),
                                 {QStringLiteral("windowraise"), QString::number(desktop.targetWindow())}));
    const QString stacking = QString::fromUtf8(
        test::runXClient(QStringLiteral("xprop"),
                         {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")})
            .value_or(QByteArray()));
    // Window numbers are written as xprop prints them, in hexadecimal after 0x, so a later place
    // in the text means higher on the screen. A card missing from the list gives -1 and fails the
    // comparison, once the target is known to be there.
    const qsizetype targetPlace = stacking.indexOf(QStringLiteral("0x%1").arg(desktop.targetWindow(), 0, 16));
    const qsizetype cardPlace = stacking.indexOf(QStringLiteral("0x%1").arg(panel().winId(), 0, 16));
    ASSERT_GE(targetPlace, 0) << stacking.toStdString();
    EXPECT_GT(cardPlace, targetPlace) << "listed from the bottom up: " << stacking.toStdString();
}

TEST_F(OverlayOnTheDesktop, TheLeftSideFromThePreferencesIsUsedAtTheNextShow) {
    // Set after SetUp() has already built the controller, so the side cannot have been fixed at
    // its creation.
    preferences.setSide(OverlaySide::left);
    const test::ServerWindow card = showCard(Phase::message(QStringLiteral("Cancelled"), false), targetFrame);
    EXPECT_EQ(card.frame.left(), 14);
    EXPECT_EQ(card.frame.width(), 324);
    EXPECT_TRUE(test::DesktopSession::save(test::DesktopSession::grab(pictureArea(card.frame)),
                                           QStringLiteral("overlay-message-left")));
}

TEST_F(OverlayOnTheDesktop, UnderACompositorTheCardsEdgeBlendsWithWhatLiesBelow) {
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted()) << "xcompmgr is missing";
    // The process being started does not yet mean that it has taken over compositing, so this
    // waits until the panels notice it.
    ASSERT_TRUE(test::eventually([&] { return panels->blendsTranslucency(); }));

    const test::ServerWindow card = showCard(Phase::recording(), targetFrame);
    // Without a compositor the corners are cut from the window's shape; here they stay part of it
    // and are transparent.
    EXPECT_TRUE(panel().mask().isEmpty()) << "nothing cut away";
    settle();
    const QImage picture = test::DesktopSession::grab(pictureArea(card.frame));
    EXPECT_TRUE(test::DesktopSession::save(picture, QStringLiteral("overlay-recording-composited")));
    // The window's transparent corner shows the target beneath it.
    EXPECT_EQ(picture.pixel(pictureMargin, pictureMargin), picture.pixel(2, 2));
    EXPECT_EQ(test::DesktopSession::activeWindow(), desktop.targetWindow()) << "the focus moved";

    // Stopped within the test, since a compositor left on this display would make the phases test
    // skip its corner check. The panels have to notice that it went, too.
    compositor.terminate();
    compositor.waitForFinished();
    EXPECT_TRUE(test::eventually([&] { return !panels->blendsTranslucency(); }));
}

} // namespace
} // namespace quillvoce
