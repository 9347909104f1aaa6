/*
 * Feeds key events to HotkeyService through a fake listener and compares the callbacks it makes
 * with the expected names. An event travels from type() to the listener, through work queued on
 * the event loop, to the service, whose callbacks end up in recorded->calls. The tests set the
 * answers to the service's questions in recorded and move the clock by hand, so time limits are
 * checked to the millisecond without waiting. Later tests cover key names, instruction texts and
 * HotkeyStarter's retries.
 */
#include "app/shortcuts/HotkeyService.h"

#include "HotkeyCalls.h"
#include "ManualTime.h"
#include "QtPrinters.h"
#include "app/shortcuts/DictationKeyInstruction.h"
#include "app/shortcuts/HotkeyStarter.h"
#include "platform/fake/FakeKeyListener.h"
#include "platform/fake/FakeSleepMonitor.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quillvoce {
namespace {

using Calls = std::vector<std::string>;

// The service on a keyboard the test types on, with time that moves only when the test says so. Each
// callback records its name; the questions answer what the test sets.
class HotkeyServiceTest : public testing::Test {
  protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeKeyListener>();
        // The service owns the listener from the next line on, so this pointer is good only as
        // long as the service exists.
        listener = fake.get();
        service = std::make_unique<HotkeyService>(std::move(fake), time, time, &sleep);
        recorded = std::make_unique<test::HotkeyCalls>(*service);
    }

    void start() { ASSERT_TRUE(service->start()); }

    // Runs what the listener's thread and the service queued, all of it.
    static void settle() {
        // One pass delivers what was queued when it began. A key event whose handling posts a
        // callback therefore needs a second pass; four leave room for longer chains.
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::sendPostedEvents();
        }
    }

    void type(Key key, bool down, ModifierSet held = {}, bool taken = false, bool autoRepeat = false) {
        // The event takes autoRepeat before taken, the reverse of this function's parameters. Both
        // are bool, so a mix-up would still compile.
        listener->type({key, down, autoRepeat, taken, held, time.uptime()});
        settle();
    }
    void press(Key key, ModifierSet held = {}) { type(key, true, held); }
    void release(Key key, ModifierSet held = {}) { type(key, false, held); }
    void wait(double seconds) {
        // Timers that fall due run during the advance, and settle() then delivers the callbacks
        // they queued.
        time.advance(seconds);
        settle();
    }

    // The clock and the sleep monitor are declared before the service built on them. Members are
    // destroyed in reverse order, so the service goes first.
    test::ManualTime time;
    FakeSleepMonitor sleep;
    FakeKeyListener* listener = nullptr;
    std::unique_ptr<HotkeyService> service;
    std::unique_ptr<test::HotkeyCalls> recorded;
    Calls& calls() { return recorded->calls; }
};

struct ChordCase {
    const char* name;
    ModifierSet held;
    bool taken;
    bool autoRepeat;
    bool listenerTakesKeys;
    Calls expected;
};

TEST_F(HotkeyServiceTest, ControlAltSpaceTogglesOnceWhereItIsTheShortcut) {
    // Where the listener takes keys, only a press marked as taken toggles, so the raw copy of the
    // same press does not toggle again. Where it cannot, the raw press has to count. Repeats and
    // extra modifiers rule the chord out in both settings.
    const ChordCase cases[] = {
        {"taken chord", {Key::control, Key::alt}, true, false, true, {"toggle"}},
        {"with Right Ctrl", {Key::rightControl, Key::alt}, true, false, true, {"toggle"}},
        {"its repeats", {Key::control, Key::alt}, true, true, true, {}},
        {"with Shift", {Key::control, Key::alt, Key::shift}, false, false, true, {}},
        {"with Super", {Key::control, Key::alt, Key::super}, false, false, true, {}},
        {"Control alone", {Key::control}, true, false, true, {}},
        {"the raw press before the grab's own", {Key::control, Key::alt}, false, false, true, {}},
        {"a listener that cannot take keys", {Key::control, Key::alt}, false, false, false, {"toggle"}},
        {"repeats where keys cannot be taken", {Key::control, Key::alt}, false, true, false, {}},
        {"with Shift where keys cannot be taken",
         {Key::control, Key::alt, Key::shift},
         false,
         false,
         false,
         {}},
        {"with Super where keys cannot be taken",
         {Key::control, Key::alt, Key::super},
         false,
         false,
         false,
         {}},
    };
    start();
    // No row releases Space or moves the clock, yet the first two both toggle: the chord needs no
    // key-up in between and has no debounce, unlike a tap of the dictation key.
    for (const ChordCase& c : cases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        listener->takesKeys = c.listenerTakesKeys;
        type(Key::space, true, c.held, c.taken, c.autoRepeat);
        EXPECT_EQ(calls(), c.expected);
    }
}

TEST_F(HotkeyServiceTest, ControlAltSpaceTogglesAlsoWithTheDictationKeyTurnedOff) {
    // The switch covers the dictation key and leaves the chord working.
    recorded->enabled = false;
    start();
    type(Key::space, true, {Key::control, Key::alt}, true);
    EXPECT_EQ(calls(), Calls{"toggle"});
}

struct EscapeCase {
    const char* name;
    bool cancellable;
    bool taken;
    bool listenerTakesKeys;
    Calls expected;
};

TEST_F(HotkeyServiceTest, EscapeCancelsOnlyWhileCancellable) {
    const EscapeCase cases[] = {
        {"taken while cancellable", true, true, true, {"cancel"}},
        {"not cancellable", false, true, true, {}},
        {"not taken (the raw press)", true, false, true, {}},
        {"where keys cannot be taken", true, false, false, {"cancel"}},
    };
    start();
    // Whatever modifiers are held with it.
    for (const ModifierSet held :
         {ModifierSet{}, ModifierSet{Key::shift}, ModifierSet{Key::control, Key::alt}}) {
        for (const EscapeCase& c : cases) {
            SCOPED_TRACE(c.name);
            calls().clear();
            // updateEscapeGrab() is not called here, so the service has to ask at the press itself
            // whether there is something to cancel.
            recorded->cancellable = c.cancellable;
            listener->takesKeys = c.listenerTakesKeys;
            type(Key::escape, true, held, c.taken);
            EXPECT_EQ(calls(), c.expected);
        }
    }
}

TEST_F(HotkeyServiceTest, EscapeThatAnotherApplicationHoldsStillCancels) {
    start();
    recorded->cancellable = true;
    service->updateEscapeGrab();
    // Reporting true means the listener has Escape, so a taken press is to be expected and the raw
    // one is ignored. Reporting false below means no taken press will come, and the raw one
    // cancels.
    listener->handlers.onShortcutTaken(Key::escape, true);
    settle();
    type(Key::escape, true);
    EXPECT_TRUE(calls().empty()) << "taken: only the taken press cancels";
    listener->handlers.onShortcutTaken(Key::escape, false);
    settle();
    type(Key::escape, true);
    EXPECT_EQ(calls(), Calls{"cancel"});
}

TEST_F(HotkeyServiceTest, EscapeIsTakenOnlyWhileCancellableAndAskedForOncePerChange) {
    start();
    // Five updates lead to three requests: an answer equal to the previous one asks the listener
    // for nothing.
    for (const bool now : {true, true, false, false, true}) {
        recorded->cancellable = now;
        service->updateEscapeGrab();
    }
    EXPECT_EQ(listener->escapeRequests, (std::vector<bool>{true, false, true}));
}

TEST_F(HotkeyServiceTest, HoldModeHoldsAfterTheDelayAndEndsAtRelease) {
    start();
    press(Key::rightControl);
    // The hold delay is 0.22 s: nothing at 0.219 s, and the hold starts one millisecond later.
    wait(0.219);
    EXPECT_TRUE(calls().empty());
    wait(0.001);
    EXPECT_EQ(calls(), Calls{"holdStart"});
    wait(0.08);
    release(Key::rightControl);
    EXPECT_EQ(calls(), (Calls{"holdStart", "holdEnd"}));
    wait(1.0);
    EXPECT_EQ(calls(), (Calls{"holdStart", "holdEnd"}));
}

TEST_F(HotkeyServiceTest, TheHoldDelayCountsFromThePressEvenWhenItsEventArrivesLate) {
    start();
    // The event is stamped 0.1 s in the past, so 0.119 s of waiting brings the press to 0.219 s
    // and one more millisecond reaches the delay. Counted from arrival, the hold would start 0.1 s
    // late.
    listener->type({Key::rightControl, true, false, false, {}, time.uptime() - 0.1});
    settle();
    wait(0.119);
    EXPECT_TRUE(calls().empty());
    wait(0.001);
    EXPECT_EQ(calls(), Calls{"holdStart"});
}

TEST_F(HotkeyServiceTest, OtherInputDuringAHoldInterruptsItAndTheReleaseDoesNothing) {
    for (const Key other : {Key::other, Key::shift, Key::escape}) {
        SCOPED_TRACE(static_cast<int>(other));
        calls().clear();
        // From the second round on the service is already running, and start() simply answers true
        // again.
        start();
        press(Key::rightControl);
        // Past the delay, so a hold is under way. The other key's press and release together give
        // a single interruption, and the dictation key's own release then adds no holdEnd.
        wait(0.3);
        press(other);
        release(other);
        release(Key::rightControl);
        wait(1.0);
        EXPECT_EQ(calls(), (Calls{"holdStart", "holdInterrupted"}));
    }
}

TEST_F(HotkeyServiceTest, HoldModeIgnoresTapsAndDirtyPresses) {
    start();
    press(Key::rightControl);
    wait(0.1);
    release(Key::rightControl);
    wait(1.0);
    EXPECT_TRUE(calls().empty()) << "a short tap";

    press(Key::rightControl, {Key::shift});
    wait(1.0);
    release(Key::rightControl, {Key::shift});
    EXPECT_TRUE(calls().empty()) << "pressed with Shift already down";

    press(Key::rightControl);
    wait(0.1);
    // This comes 0.1 s after the press, before the delay is over. The pending hold is dropped, and
    // as none had begun there is no holdInterrupted either.
    press(Key::other);
    wait(1.0);
    release(Key::rightControl);
    EXPECT_TRUE(calls().empty()) << "a letter typed before the hold began";
}

TEST_F(HotkeyServiceTest, ToggleModeTogglesAtTheReleaseOfACleanTap) {
    // In toggle mode the decision falls at the release. The key must have been down for at most 10
    // s with no other key pressed meanwhile, and the last tap must not be too recent.
    recorded->holdToTalk = false;
    start();
    press(Key::rightControl);
    wait(0.5);
    EXPECT_TRUE(calls().empty()) << "no hold in toggle mode, and nothing at the press";
    release(Key::rightControl);
    EXPECT_EQ(calls(), Calls{"toggle"});

    calls().clear();
    // The second tap is released 0.15 s after the first one toggled, which is still inside the
    // debounce.
    wait(0.1);
    press(Key::rightControl);
    wait(0.05);
    release(Key::rightControl);
    EXPECT_TRUE(calls().empty()) << "within the debounce of the last tap";

    wait(1.0);
    press(Key::rightControl);
    wait(12.0);
    release(Key::rightControl);
    EXPECT_TRUE(calls().empty()) << "held 12 s";

    press(Key::rightControl);
    // Right Ctrl is listed as held because it is down when Super arrives. Super spoils the tap
    // even though it is released first.
    press(Key::super, {Key::rightControl});
    release(Key::super, {Key::rightControl});
    release(Key::rightControl);
    EXPECT_TRUE(calls().empty()) << "with another modifier";

    press(Key::rightControl);
    wait(10.0);
    release(Key::rightControl);
    EXPECT_EQ(calls(), Calls{"toggle"}) << "held exactly 10 s is still a tap";

    calls().clear();
    wait(1.0);
    press(Key::rightControl);
    wait(10.001);
    release(Key::rightControl);
    EXPECT_TRUE(calls().empty()) << "held a moment longer than 10 s";
}

TEST_F(HotkeyServiceTest, ASecondDownOfTheKeyChangesNothing) {
    start();
    press(Key::rightControl);
    wait(0.15);
    // This second down comes at 0.15 s and the hold starts 0.07 s later, which makes 0.22 s from
    // the first down. Had it restarted the delay, nothing would have been called yet.
    press(Key::rightControl);
    wait(0.07);
    EXPECT_EQ(calls(), Calls{"holdStart"}) << "the hold counts from the first down";
    type(Key::rightControl, true, {}, false, true);
    release(Key::rightControl);
    EXPECT_EQ(calls(), (Calls{"holdStart", "holdEnd"})) << "repeats change nothing either";
}

TEST_F(HotkeyServiceTest, TheChosenKeyIsTheDictationKeyAndRightCtrlThenAModifier) {
    recorded->dictationKey = DictationKey::f13;
    start();
    press(Key::rightControl);
    // Well past the hold delay, so the silence means that Right Ctrl is no longer the dictation
    // key, not that it was released too soon.
    wait(0.5);
    release(Key::rightControl);
    EXPECT_TRUE(calls().empty());

    press(Key::f13, {Key::rightControl});
    wait(0.5);
    release(Key::f13, {Key::rightControl});
    EXPECT_TRUE(calls().empty()) << "Right Ctrl is another modifier now";

    press(Key::f13);
    wait(0.3);
    release(Key::f13);
    EXPECT_EQ(calls(), (Calls{"holdStart", "holdEnd"}));
}

TEST_F(HotkeyServiceTest, TurningTheKeyOffInterruptsAHoldAndMakesItDoNothing) {
    start();
    press(Key::rightControl);
    wait(0.3);
    // Only the answer changes; nothing tells the service. It finds the key turned off at the next
    // event, here the release, and so ends the hold as interrupted and not with holdEnd. The press
    // that follows starts nothing.
    recorded->enabled = false;
    release(Key::rightControl);
    press(Key::rightControl);
    wait(0.3);
    release(Key::rightControl);
    EXPECT_EQ(calls(), (Calls{"holdStart", "holdInterrupted"}));
}

TEST_F(HotkeyServiceTest, WakingUpOrLostEventsInterruptAHold) {
    start();
    press(Key::rightControl);
    wait(0.3);
    // The service installs this handler. Calling an empty std::function would throw, hence the
    // fatal check first.
    ASSERT_TRUE(sleep.onDidWake);
    sleep.onDidWake();
    settle();
    EXPECT_EQ(calls(), (Calls{"holdStart", "holdInterrupted"}));
    EXPECT_EQ(listener->rearms, 1);

    calls().clear();
    // Right Ctrl was not released after the wake-up, yet this press begins a new hold. The
    // interruption must therefore also forget that the key was down, or this would count as a
    // second down and change nothing.
    press(Key::rightControl);
    wait(0.3);
    listener->handlers.onInterrupted();
    settle();
    release(Key::rightControl);
    EXPECT_EQ(calls(), (Calls{"holdStart", "holdInterrupted"}));
}

TEST_F(HotkeyServiceTest, CallbacksRunAsTasksOfTheirOwnWithTheCallbackSetWhenTheyRun) {
    start();
    // Sent straight to the listener, because type() would settle everything at once. The single
    // pass below handles the event and leaves its callback queued, so the replacement set in
    // between is the one that runs.
    listener->type({Key::space, true, false, true, {Key::control, Key::alt}, time.uptime()});
    QCoreApplication::sendPostedEvents(); // only the event's handling
    service->onToggle = [this] { calls().push_back("replaced toggle"); };
    settle();
    EXPECT_EQ(calls(), Calls{"replaced toggle"});
}

TEST_F(HotkeyServiceTest, NothingRunsForAServiceThatIsGone) {
    start();
    listener->type({Key::space, true, false, true, {Key::control, Key::alt}, time.uptime()});
    // The event is still queued at this point. Destroying the service also destroys the listener
    // it owns, so the listener pointer must not be used afterwards.
    service.reset();
    settle();
    EXPECT_TRUE(calls().empty());
}

TEST_F(HotkeyServiceTest, StartsOnceTheListenerCanAndThenAnswersAtOnce) {
    listener->startable = false;
    EXPECT_FALSE(service->start());
    EXPECT_FALSE(service->isRunning());
    listener->startable = true;
    int runningChanges = 0;
    // Connected after the failed attempt, so the count covers the two successful calls: one change
    // for both. The listener sees two start calls in all, as the third start() finds the service
    // running.
    QObject::connect(service.get(), &HotkeyService::runningChanged, [&] { ++runningChanges; });
    EXPECT_TRUE(service->start());
    EXPECT_TRUE(service->start());
    EXPECT_EQ(listener->startCalls, 2);
    EXPECT_EQ(runningChanges, 1);
}

TEST_F(HotkeyServiceTest, ReportsAChordHeldByAnotherApplication) {
    start();
    int changes = 0;
    QObject::connect(service.get(), &HotkeyService::chordAvailableChanged, [&] { ++changes; });
    // The chord already counted as available, so this report signals no change. The later one for
    // Escape does not touch it either, which leaves the loss of Space as the single change.
    listener->handlers.onShortcutTaken(Key::space, true);
    settle();
    EXPECT_TRUE(service->chordAvailable());
    listener->handlers.onShortcutTaken(Key::escape, false);
    listener->handlers.onShortcutTaken(Key::space, false);
    settle();
    EXPECT_FALSE(service->chordAvailable());
    EXPECT_EQ(changes, 1);
}

TEST_F(HotkeyServiceTest, OffersFnOnlyWhereTheKeyboardReportsIt) {
    start();
    const auto all = allCases<DictationKey>();
    // Leaves out the last case, which has to be Fn for this comparison to hold.
    const std::vector<DictationKey> withoutFn(all.begin(), all.end() - 1);
    EXPECT_EQ(service->dictationKeyChoices(), withoutFn);
    // Set after start(), so the choices are worked out anew at each call.
    listener->seesFn = true;
    EXPECT_EQ(service->dictationKeyChoices().back(), DictationKey::fn);
    EXPECT_EQ(HotkeyService::systemFnAction(), 0);
    EXPECT_EQ(HotkeyService::systemFnActionLabel(), QStringLiteral("Do Nothing"));
}

TEST(DictationKeyTest, EachKeyHasItsNameAndItsOwnListenerKey) {
    std::vector<Key> seen;
    for (const DictationKey key : allCases<DictationKey>()) {
        EXPECT_EQ(fromRawValue<DictationKey>(rawValue(key)), key);
        EXPECT_FALSE(displayName(key).empty());
        const Key heard = listenerKey(key);
        // Tests here use Key::other for ordinary typing, so a dictation key mapped to it could not
        // be told from a letter.
        EXPECT_NE(heard, Key::other);
        // No two dictation keys may share a listener key, or pressing one would act as the other.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), heard), 0);
        seen.push_back(heard);
    }
    EXPECT_EQ(displayName(DictationKey::rightControl), "Right Ctrl");
    EXPECT_EQ(displayName(DictationKey::f24), "F24");
    EXPECT_EQ(listenerKey(DictationKey::f24), Key::f24);
}

TEST(DictationKeyInstructionTest, NamesTheChosenKeyForEachMode) {
    // The asterisks are part of the returned text, around each mention of the key.
    EXPECT_EQ(dictationKeyInstruction(FnMode::hold, DictationKey::rightControl),
              QStringLiteral("Hold **Right Ctrl** while you speak. Release **Right Ctrl** to transcribe."));
    EXPECT_EQ(dictationKeyInstruction(FnMode::toggle, DictationKey::f13),
              QStringLiteral("Press **F13** once and speak. Press **F13** again to transcribe."));
    EXPECT_EQ(dictationKeyInstruction(FnMode::hold, DictationKey::fn),
              QStringLiteral("Hold **Fn** while you speak. Release **Fn** to transcribe."));
}

TEST(HotkeyStarterTest, RetriesEveryTwoSecondsUntilTheShortcutsStart) {
    test::ManualTime time;
    auto fake = std::make_unique<FakeKeyListener>();
    // Taken before the move below, which leaves fake empty. The service owns the listener for the
    // rest of the test.
    FakeKeyListener& listener = *fake;
    HotkeyService service(std::move(fake), time, time, nullptr);
    HotkeyStarter starter(service, time);
    listener.startable = false;
    starter.startHotkeys();
    EXPECT_EQ(listener.startCalls, 1);
    // Attempts fall at 0, 2, 4 and 6 s. The one at 6 s succeeds, and the 10 s after it bring no
    // fifth.
    time.advance(1.999);
    EXPECT_EQ(listener.startCalls, 1);
    time.advance(0.001);
    EXPECT_EQ(listener.startCalls, 2);
    time.advance(2.0);
    EXPECT_EQ(listener.startCalls, 3);
    listener.startable = true;
    time.advance(2.0);
    EXPECT_TRUE(service.isRunning());
    time.advance(10.0);
    EXPECT_EQ(listener.startCalls, 4) << "no attempts once started";
    starter.startHotkeys();
    EXPECT_EQ(listener.startCalls, 4) << "a running service answers at once";
}

} // namespace
} // namespace quillvoce
