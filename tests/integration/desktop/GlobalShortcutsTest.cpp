/*
 * Drives the hotkey service with real key and button events on an X server, and checks which calls
 * it makes and which keys still reach a focused window. The fixture puts a recording listener
 * between the X11 listener and the service: key events and grab reports are first stored under a
 * lock, then handed on, and the service's resulting calls pile up as names such as "toggle" or
 * "holdStart". A test picks the mode or dictation key, starts the service, sends input and turns
 * the event loop until the list or the window's press counts match. Checks that nothing happened
 * wait for proof that the input arrived or let the loop turn for a while first.
 */
#include "HotkeyCalls.h"
#include "KeyWindow.h"
#include "TestLoop.h"
#include "XClient.h"
#include "XTestKeyboard.h"
#include "app/runtime/QtTimerSource.h"
#include "app/runtime/SystemClock.h"
#include "app/shortcuts/HotkeyService.h"
#include "platform/fake/FakeSleepMonitor.h"
#include "platform/linux/x11/SentKeystrokes.h"
#include "platform/linux/x11/X11KeyGrab.h"
#include "platform/linux/x11/X11KeyListener.h"

#include <QScopeGuard>
#include <QTimer>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillvoce {
namespace {

using Calls = std::vector<std::string>;
using test::eventually;

// The real X11 listener, with every event it hands on kept for the test to look at.
class RecordingListener final : public KeyListener {
  public:
    bool start(Handlers handlers) override {
        // The service's handler is copied out before the field is replaced; the wrapper holds that
        // copy by value because `handlers` is moved into the inner listener below and the wrapper
        // outlives this call.
        auto onKey = handlers.onKey;
        handlers.onKey = [this, onKey](const KeyEvent& event) {
            {
                // The handlers run on the listener's thread while the test reads from its own,
                // hence the lock. The inner scope ends before the event is handed on, so the
                // service's handler never runs with lock_ held.
                const std::lock_guard guard(lock_);
                events_.push_back(event);
            }
            onKey(event);
        };
        auto onShortcutTaken = handlers.onShortcutTaken;
        handlers.onShortcutTaken = [this, onShortcutTaken](Key shortcut, bool taken) {
            {
                const std::lock_guard guard(lock_);
                // Stored before it is forwarded, like the key events: a report seen through
                // lastReport() may reach the service a moment later.
                reports_.emplace_back(shortcut, taken);
            }
            onShortcutTaken(shortcut, taken);
        };
        return inner_.start(std::move(handlers));
    }
    bool canTakeKeys() const override { return inner_.canTakeKeys(); }
    bool canSee(Key key) const override { return inner_.canSee(key); }
    void takeEscape(bool take) override { inner_.takeEscape(take); }
    void rearm() override { inner_.rearm(); }

    // Presses (or releases) of `key` that were taken or not, repeats or not.
    int count(Key key, bool down, bool taken = false, bool autoRepeat = false) {
        const std::lock_guard guard(lock_);
        // All four fields must match exactly, so the defaults narrow the count instead of widening
        // it. A held chord taken by the grab is found with (key, true, true, false) for its first
        // press and (key, true, true, true) for its repeats; count(key, true) finds neither.
        return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const KeyEvent& e) {
            return e.key == key && e.down == down && e.taken == taken && e.autoRepeat == autoRepeat;
        }));
    }

    // The listener's last report on `shortcut`: taken or not; none before the first.
    std::optional<bool> lastReport(Key shortcut) {
        const std::lock_guard guard(lock_);
        // Searched from the newest back, since a shortcut can be reported again: refused at the
        // start and taken after a wake leaves false, then true, and the answer is true.
        for (auto it = reports_.rbegin(); it != reports_.rend(); ++it) {
            if (it->first == shortcut) {
                return it->second;
            }
        }
        return std::nullopt;
    }

  private:
    x11::X11KeyListener inner_;
    // Guards events_ and reports_, which the listener's callbacks fill while the test reads them.
    std::mutex lock_;
    std::vector<KeyEvent> events_;
    std::vector<std::pair<Key, bool>> reports_;
};

// Real key events through XTEST (from xdotool, or at exact times from XTestKeyboard) into a focused
// window, with the hotkey service listening on its own connection.
class GlobalShortcutsTest : public testing::Test {
  protected:
    // Builds the service without starting it, so a test can still change the mode or the dictation
    // key, or take the chord first. When an ASSERT fails here, GoogleTest skips the test body.
    void SetUp() override {
        ASSERT_TRUE(keyboard.isUp()) << "no X server: run under scripts/ci/with-desktop";
        auto recording = std::make_unique<RecordingListener>();
        // The raw pointer is taken before ownership moves into the service; it stays valid for as
        // long as the service lives.
        listener = recording.get();
        service = std::make_unique<HotkeyService>(std::move(recording), clock, timers, &sleep);
        recorded = std::make_unique<test::HotkeyCalls>(*service);
        ASSERT_TRUE(window.hasFocus()) << "the window manager did not focus the test window";
    }

    void start() {
        ASSERT_TRUE(service->start());
        // The listener takes the chord on its own thread.
        ASSERT_TRUE(eventually([this] { return listener->lastReport(Key::space).has_value(); }));
        ASSERT_TRUE(listener->lastReport(Key::space).value());
        // Checked from the test's own connection too, so the listener's word is not the only
        // evidence that the server holds the grab.
        ASSERT_TRUE(isGrabbed(XK_space, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    }

    void setCancellable(bool now) {
        recorded->cancellable = now;
        service->updateEscapeGrab();
        // An empty optional equals neither true nor false, so this goes on waiting until there is
        // a report on Escape and the latest one matches.
        ASSERT_TRUE(eventually([&] { return listener->lastReport(Key::escape) == now; }));
    }

    // Whether some client holds a grab of the key with these modifiers (this one cannot take it).
    bool isGrabbed(xcb_keysym_t keysym, std::uint16_t modifiers) const {
        const std::uint16_t sets[] = {modifiers};
        const auto keycode = keyboard.keycodeOf(keysym);
        // The X server refuses a key grab that another client already holds for the same
        // modifiers, so trying to take it is the test. A grab that succeeds was free and is given
        // back at once, or it would block the listener later. The keysym must exist on the
        // keyboard, since its keycode is used unchecked.
        if (x11::X11KeyGrab::take(keyboard.connection(), keyboard.root(), *keycode, sets)) {
            x11::X11KeyGrab::release(keyboard.connection(), keyboard.root(), *keycode);
            return false;
        }
        return true;
    }

    static bool xdotool(const QStringList& arguments) {
        return test::runXClient(QStringLiteral("xdotool"), arguments).has_value();
    }

    // Lets the event loop turn for a while, for checks that nothing (more) happens.
    static void turn(int milliseconds) {
        // Qt delivers timers and window events only while a loop runs. A plain sleep would hold
        // them back, and a check that nothing happened would pass without having looked.
        QTimer timer;
        test::TestLoop loop;
        QObject::connect(&timer, &QTimer::timeout, [&] { loop.quit(); });
        timer.start(milliseconds);
        loop.run();
    }

    bool callsBecome(const Calls& expected) {
        // Compares the whole list since the test began, for up to five seconds, so a wrong or
        // surplus call makes it fail. It returns at the first match, which is why tests that must
        // rule out a later call turn the loop and compare again.
        return eventually([&] { return calls() == expected; }, 5);
    }

    test::KeyWindow window;
    test::XTestKeyboard keyboard;
    // The clock, timers and sleep monitor are declared before the service that is given them, so
    // they are destroyed after it; `recorded`, built on the service, comes last and goes first.
    SystemClock clock;
    QtTimerSource timers;
    FakeSleepMonitor sleep;
    RecordingListener* listener = nullptr;
    std::unique_ptr<HotkeyService> service;
    std::unique_ptr<test::HotkeyCalls> recorded;
    Calls& calls() { return recorded->calls; }
};

TEST_F(GlobalShortcutsTest, TheChordTogglesOnceAndNeverReachesTheWindowAlsoWhileHeld) {
    start();
    // The keys stay down in the server after xdotool exits, which is what makes the server repeat
    // the space until the keyup below.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")}));
    // Held until the server repeats it a few times.
    EXPECT_TRUE(eventually([this] { return listener->count(Key::space, true, true, true) >= 3; }, 10))
        << "the held chord did not repeat";
    ASSERT_TRUE(xdotool(
        {QStringLiteral("keyup"), QStringLiteral("space"), QStringLiteral("alt"), QStringLiteral("ctrl")}));
    // Leaves time for a second toggle or a stray space to turn up before the exact counts are
    // checked.
    turn(500);
    EXPECT_EQ(calls(), Calls{"toggle"});
    EXPECT_EQ(window.pressesOf(Qt::Key_Space), 0);
    EXPECT_EQ(window.pressesOf(Qt::Key_Control), 1) << "the modifiers themselves are never taken";
}

TEST_F(GlobalShortcutsTest, TheChordWithShiftReachesTheWindowAndTogglesNothing) {
    start();
    // An X key grab matches an exact set of modifiers, so Shift makes this a different combination
    // and the server gives the space to the window. The listener still hears it, and the service
    // must tell it apart from the chord.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+space")}));
    ASSERT_TRUE(eventually([this] { return window.pressesOf(Qt::Key_Space) == 1; }));
    turn(500);
    EXPECT_TRUE(calls().empty());
}

TEST_F(GlobalShortcutsTest, EscapeIsTakenWithACancelOnlyWhileCancellable) {
    start();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(eventually([this] { return window.pressesOf(Qt::Key_Escape) == 1; }));

    setCancellable(true);
    // Plain Escape at least: the window manager here (openbox) holds Alt-Escape itself.
    ASSERT_TRUE(isGrabbed(XK_Escape, 0));
    // The window's count shows who got each Escape: 1 after the first, still 1 after this one, and
    // 2 once the grab is gone.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(callsBecome({"cancel"}));
    turn(300);
    EXPECT_EQ(window.pressesOf(Qt::Key_Escape), 1) << "the cancelling Escape reached the window";

    setCancellable(false);
    ASSERT_FALSE(isGrabbed(XK_Escape, 0));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(eventually([this] { return window.pressesOf(Qt::Key_Escape) == 2; }));
    EXPECT_EQ(calls(), Calls{"cancel"});
}

TEST_F(GlobalShortcutsTest, HoldModeTheKeyHeldStartsAndItsReleaseEnds) {
    start();
    // 300 ms is long enough to count as a hold, while the 100 ms tap in
    // HoldModeAShortTapDoesNothing is not.
    keyboard.tap(XK_Control_R, 300);
    EXPECT_TRUE(callsBecome({"holdStart", "holdEnd"}));
    EXPECT_EQ(window.pressesOf(Qt::Key_Control), 1) << "the dictation key is never taken";
}

TEST_F(GlobalShortcutsTest, HoldModeALetterInterruptsAndReachesTheWindow) {
    start();
    keyboard.press(XK_Control_R);
    ASSERT_TRUE(callsBecome({"holdStart"}));
    keyboard.tap(XK_a, 30);
    EXPECT_TRUE(callsBecome({"holdStart", "holdInterrupted"}));
    EXPECT_TRUE(eventually([this] { return window.pressesOf(Qt::Key_A) == 1; }));
    // The interruption has already closed this hold, so the release must not add a holdEnd.
    keyboard.release(XK_Control_R);
    turn(500);
    EXPECT_EQ(calls(), (Calls{"holdStart", "holdInterrupted"}));
}

TEST_F(GlobalShortcutsTest, ToggleModeAClickOrAScrollWithTheKeyDownIsNoCleanTap) {
    recorded->holdToTalk = false;
    start();
    // In X, button 1 is the left click and button 4 a scroll upwards; the listener reports both as
    // Key::other.
    for (const QString& button : {QStringLiteral("1"), QStringLiteral("4")}) {
        SCOPED_TRACE("button " + button.toStdString());
        const int presses = listener->count(Key::rightControl, true);
        const int clicks = listener->count(Key::other, true);
        keyboard.press(XK_Control_R);
        // xdotool is a client of its own, so the press has to be seen before the click is sent;
        // otherwise the click could arrive first and the test would show nothing.
        ASSERT_TRUE(eventually([&] { return listener->count(Key::rightControl, true) > presses; }));
        ASSERT_TRUE(xdotool({QStringLiteral("click"), button}));
        ASSERT_TRUE(eventually([&] { return listener->count(Key::other, true) > clicks; }));
        keyboard.release(XK_Control_R);
        // Earlier presses were all released, so their number also serves as the old number of
        // releases: in the second round `presses` is 1 and the wait ends at the second release.
        ASSERT_TRUE(eventually([&] { return listener->count(Key::rightControl, false) > presses; }));
    }
    turn(600);
    EXPECT_TRUE(calls().empty()) << "Control+click and Control+scroll toggle nothing";
}

TEST_F(GlobalShortcutsTest, HoldModeAClickOrAScrollInterrupts) {
    start();
    Calls expected;
    for (const QString& button : {QStringLiteral("1"), QStringLiteral("4")}) {
        SCOPED_TRACE("button " + button.toStdString());
        keyboard.press(XK_Control_R);
        expected.push_back("holdStart");
        ASSERT_TRUE(callsBecome(expected));
        ASSERT_TRUE(xdotool({QStringLiteral("click"), button}));
        // The list grows across the rounds: after the scroll it holds holdStart, holdInterrupted,
        // holdStart, holdInterrupted.
        expected.push_back("holdInterrupted");
        EXPECT_TRUE(callsBecome(expected));
        keyboard.release(XK_Control_R);
        turn(300);
        EXPECT_EQ(calls(), expected);
    }
}

TEST_F(GlobalShortcutsTest, HoldModeAShortTapDoesNothing) {
    start();
    keyboard.tap(XK_Control_R, 100);
    // Waits until the release has come through, so the silence that follows is judged after the
    // whole tap and not before it.
    ASSERT_TRUE(eventually([this] { return listener->count(Key::rightControl, false) == 1; }));
    turn(600);
    EXPECT_TRUE(calls().empty());
}

TEST_F(GlobalShortcutsTest, ToggleModeACleanTapTogglesAtItsRelease) {
    recorded->holdToTalk = false;
    start();
    keyboard.press(XK_Control_R);
    turn(400);
    EXPECT_TRUE(calls().empty()) << "nothing at the press";
    keyboard.release(XK_Control_R);
    EXPECT_TRUE(callsBecome({"toggle"}));

    // The key with another modifier.
    keyboard.press(XK_Control_R, 500);
    keyboard.tap(XK_Super_L, 50);
    keyboard.release(XK_Control_R, 50);
    // Super goes up before Control, whose release follows 50 ms later and falls within the turn
    // below. Were the tap still counted as clean, a second toggle would show there.
    ASSERT_TRUE(eventually([this] { return listener->count(Key::super, false) == 1; }));
    turn(600);
    EXPECT_EQ(calls(), Calls{"toggle"});
}

TEST_F(GlobalShortcutsTest, ToggleModeAKeyHeldTwelveSecondsDoesNothing) {
    recorded->holdToTalk = false;
    start();
    keyboard.tap(XK_Control_R, 12'000);
    // The release is due only after twelve seconds, so the wait is given twenty.
    ASSERT_TRUE(eventually([this] { return listener->count(Key::rightControl, false) == 1; }, 20));
    turn(500);
    EXPECT_TRUE(calls().empty());
}

TEST_F(GlobalShortcutsTest, TwoDownsInARowChangeNothing) {
    // Pause, unlike a modifier, goes down twice on the server when pressed twice.
    recorded->dictationKey = DictationKey::pause;
    start();
    keyboard.press(XK_Pause);
    // The second down comes 150 ms after the first and the release 250 ms after that: one hold of
    // about 400 ms, which must give a single start and a single end.
    keyboard.press(XK_Pause, 150);
    keyboard.release(XK_Pause, 250);
    EXPECT_TRUE(callsBecome({"holdStart", "holdEnd"}));
    EXPECT_GE(listener->count(Key::pause, true, false, true), 1) << "the second down came as a repeat";
    turn(300);
    EXPECT_EQ(calls(), (Calls{"holdStart", "holdEnd"}));
}

TEST_F(GlobalShortcutsTest, ItsOwnPasteIsIgnoredButOtherTypingThroughXTestCounts) {
    start();
    keyboard.press(XK_Control_R);
    ASSERT_TRUE(callsBecome({"holdStart"}));
    const xcb_keycode_t v = *keyboard.keycodeOf(XK_v);
    // Announced before it is sent, so that the listener already knows of the keystroke when its
    // event arrives.
    x11::SentKeystrokes::shared().announce(v);
    keyboard.tap(XK_v, 20);
    ASSERT_TRUE(eventually([this] { return window.pressesOf(Qt::Key_V) == 1; }));
    turn(300);
    EXPECT_EQ(calls(), Calls{"holdStart"}) << "the announced keystroke interrupted the hold";

    // The same key without a new announcement: the first one was used up by the tap above, so this
    // one counts as typing and interrupts the hold.
    keyboard.tap(XK_v, 20);
    EXPECT_TRUE(callsBecome({"holdStart", "holdInterrupted"}));
    keyboard.release(XK_Control_R);
}

TEST_F(GlobalShortcutsTest, AChordHeldByAnotherClientIsReportedAndTakenAgainAfterAWake) {
    const xcb_keycode_t space = *keyboard.keycodeOf(XK_space);
    const std::uint16_t chord[] = {XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1};
    // The test's own connection takes the chord before the service starts, so the listener's
    // attempt is refused. The fixture's start() cannot be used here because it requires the chord
    // to be taken.
    ASSERT_TRUE(x11::X11KeyGrab::take(keyboard.connection(), keyboard.root(), space, chord));
    ASSERT_TRUE(service->start());
    ASSERT_TRUE(eventually([this] { return listener->lastReport(Key::space).has_value(); }));
    EXPECT_FALSE(service->chordAvailable());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    // Counted as not taken: the listener hears the press although the grab belongs to another
    // client, and the service must not act on it.
    ASSERT_TRUE(eventually([this] { return listener->count(Key::space, true) == 1; }));
    turn(300);
    EXPECT_TRUE(calls().empty()) << "the chord belongs to the other client";

    keyboard.tap(XK_Control_R, 300);
    EXPECT_TRUE(callsBecome({"holdStart", "holdEnd"})) << "the dictation key works regardless";

    x11::X11KeyGrab::release(keyboard.connection(), keyboard.root(), space);
    // Freeing the key alone does not tell the service anything; the simulated wake is what makes
    // it try for the chord again.
    sleep.onDidWake();
    EXPECT_TRUE(eventually([this] { return service->chordAvailable(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+space")}));
    EXPECT_TRUE(callsBecome({"holdStart", "holdEnd", "toggle"}));
}

TEST_F(GlobalShortcutsTest, AKeyboardAddedLaterIsHeard) {
    start();
    // The device is created after the service has started, so the listener has to notice it while
    // running.
    ASSERT_TRUE(test::runXClient(QStringLiteral("xinput"),
                                 {QStringLiteral("create-master"), QStringLiteral("Late")}));
    // Runs on an early return from a failed ASSERT as well, so the added devices do not stay in
    // the server for later tests. X names the pair "Late pointer" and "Late keyboard", and
    // removing one removes both.
    const auto removeMaster = qScopeGuard([] {
        test::runXClient(QStringLiteral("xinput"),
                         {QStringLiteral("remove-master"), QStringLiteral("Late pointer")});
    });
    ASSERT_TRUE(keyboard.typeThrough("Late pointer"));
    keyboard.tap(XK_Control_R, 300);
    EXPECT_TRUE(callsBecome({"holdStart", "holdEnd"}));

    // Its XTEST device is known too: an announced keystroke through it is still ours.
    keyboard.press(XK_Control_R, 100);
    ASSERT_TRUE(callsBecome({"holdStart", "holdEnd", "holdStart"}));
    x11::SentKeystrokes::shared().announce(*keyboard.keycodeOf(XK_v));
    keyboard.tap(XK_v, 20);
    keyboard.release(XK_Control_R, 200);
    // Ending in holdEnd and not holdInterrupted shows that the V typed during the second hold was
    // recognised as announced.
    EXPECT_TRUE(callsBecome({"holdStart", "holdEnd", "holdStart", "holdEnd"}));
}

} // namespace
} // namespace quillvoce
