/*
 * Feeds recorded kernel input events through EvdevDecoder and compares the key events that come
 * out. decode() plays a list of Reported lines into a decoder and collects each result as a Seen,
 * which carries no time because decode() has already checked it. A test makes one KeyboardState
 * and hands it to its decoders, each with a number of its own, so that two devices can share what
 * is held. That state lasts between calls to decode(), so later recordings in a test build on the
 * earlier ones.
 */
#include "platform/linux/evdev/EvdevDecoder.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <linux/input-event-codes.h>
#include <vector>

namespace quillvoce::evdev {
namespace {

// One line of what a keyboard reported, as evtest prints it: type, code, value.
struct Reported {
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
};

// Shorthands for the recordings below.
constexpr Reported scan(std::int32_t value) {
    return {EV_MSC, MSC_SCAN, value};
}
constexpr Reported key(std::uint16_t code, std::int32_t value) {
    return {EV_KEY, code, value};
}
constexpr Reported report{EV_SYN, SYN_REPORT, 0};
constexpr Reported dropped{EV_SYN, SYN_DROPPED, 0};

struct Seen {
    Key key;
    bool down;
    bool autoRepeat;
    ModifierSet held;

    bool operator==(const Seen&) const = default;
};

// googletest finds this by argument-dependent lookup and prints it in failure messages instead of
// raw bytes; the held modifiers are not part of the text.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << "{key " << static_cast<int>(seen.key) << (seen.down ? " down" : " up")
         << (seen.autoRepeat ? " repeat" : "") << "}";
}

// Time starts at 100.0 in each call and moves 10 ms per event, including events that yield
// nothing: where a recording opens with a scan code, the first key event is the second line and
// must carry 100.02.
std::vector<Seen> decode(EvdevDecoder& decoder, std::initializer_list<Reported> recording) {
    std::vector<Seen> seen;
    double at = 100.0;
    for (const Reported& line : recording) {
        input_event event{};
        event.type = line.type;
        event.code = line.code;
        event.value = line.value;
        if (const auto keyEvent = decoder.feed(event, at += 0.01)) {
            EXPECT_DOUBLE_EQ(keyEvent->at, at);
            seen.push_back({keyEvent->key, keyEvent->down, keyEvent->autoRepeat, keyEvent->held});
        }
    }
    return seen;
}

TEST(EvdevDecoderTest, ALaptopKeyboardsRightCtrlHeldRepeatingAndReleased) {
    KeyboardState keys;
    EvdevDecoder decoder(keys, 1);
    // Scan codes and reports yield nothing, so ten lines give four events. Values 1, 2 and 0
    // become a press, a repeat and a release, and Right Ctrl is missing from its own held set
    // throughout.
    EXPECT_EQ(decode(decoder, {scan(0x9d), key(KEY_RIGHTCTRL, 1), report, key(KEY_RIGHTCTRL, 2), report,
                               key(KEY_RIGHTCTRL, 2), report, scan(0x9d), key(KEY_RIGHTCTRL, 0), report}),
              (std::vector<Seen>{{Key::rightControl, true, false, {}},
                                 {Key::rightControl, true, true, {}},
                                 {Key::rightControl, true, true, {}},
                                 {Key::rightControl, false, false, {}}}));
}

TEST(EvdevDecoderTest, ControlAltSpaceCarriesItsModifiersAndTheReleasesTheRest) {
    KeyboardState keys;
    EvdevDecoder decoder(keys, 1);
    EXPECT_EQ(
        decode(decoder, {scan(0x1d), key(KEY_LEFTCTRL, 1), report, scan(0x38), key(KEY_LEFTALT, 1), report,
                         scan(0x39), key(KEY_SPACE, 1), report, scan(0x39), key(KEY_SPACE, 0), report,
                         scan(0x38), key(KEY_LEFTALT, 0), report, scan(0x1d), key(KEY_LEFTCTRL, 0), report}),
        (std::vector<Seen>{{Key::control, true, false, {}},
                           {Key::alt, true, false, {Key::control}},
                           {Key::space, true, false, {Key::control, Key::alt}},
                           {Key::space, false, false, {Key::control, Key::alt}},
                           {Key::alt, false, false, {Key::control}},
                           {Key::control, false, false, {}}}));
}

TEST(EvdevDecoderTest, AnAppleKeyboardsFnKeyAndTheKeysOfOtherLayoutsNamedByPosition) {
    KeyboardState keys;
    EvdevDecoder decoder(keys, 1);
    // Fn does not count as a modifier, so Escape pressed under it has an empty held set. The last
    // four presses share one report and still come out one by one: an event is given at its key
    // line, not at the report. Q has no name of its own here and becomes Key::other.
    EXPECT_EQ(decode(decoder, {scan(0xff0003), key(KEY_FN, 1), report, scan(0x70029), key(KEY_ESC, 1), report,
                               key(KEY_ESC, 0), report, key(KEY_FN, 0), report, key(KEY_F13, 1),
                               key(KEY_F24, 1), key(KEY_COMPOSE, 1), key(KEY_Q, 1), report}),
              (std::vector<Seen>{{Key::fn, true, false, {}},
                                 {Key::escape, true, false, {}},
                                 {Key::escape, false, false, {}},
                                 {Key::fn, false, false, {}},
                                 {Key::f13, true, false, {}},
                                 {Key::f24, true, false, {}},
                                 {Key::menu, true, false, {}},
                                 {Key::other, true, false, {}}}));
}

TEST(EvdevDecoderTest, AClickOrAScrollIsAPressOfAnotherKeyAndNothingElseOfAMouseOrPadIsAKey) {
    KeyboardState keys;
    EvdevDecoder keyboard(keys, 1);
    EvdevDecoder mouse(keys, 2);
    ASSERT_EQ(decode(keyboard, {key(KEY_RIGHTCTRL, 1), report}).size(), 1u);
    // Right Ctrl held on the keyboard: Control+click and Control+scroll on the mouse.
    const Seen otherInput{Key::other, true, false, {Key::rightControl}};
    // Eleven lines give two presses, the button going down and the wheel. The button's release,
    // the pointer movement, the pad button, the LED and a key value of 3 give nothing.
    EXPECT_EQ(decode(mouse, {key(BTN_LEFT, 1),
                             report,
                             {EV_REL, REL_X, 5},
                             report,
                             key(BTN_LEFT, 0),
                             report,
                             {EV_REL, REL_WHEEL, -1},
                             report,
                             key(BTN_TRIGGER_HAPPY1, 1),
                             {EV_LED, LED_CAPSL, 1},
                             key(KEY_A, 3)}),
              (std::vector<Seen>{otherInput, otherInput}));
    EXPECT_EQ(decode(keyboard, {key(KEY_RIGHTCTRL, 0), report}),
              (std::vector<Seen>{{Key::rightControl, false, false, {}}}))
        << "a click holds no key";
}

TEST(EvdevDecoderTest, DroppedEventsAreSkippedUntilTheReportAndTheKeysTakenStockOfAfresh) {
    KeyboardState keys;
    EvdevDecoder decoder(keys, 1);
    // Shift goes down; the kernel's buffer overflows and its release is lost with a press of A.
    EXPECT_EQ(decode(decoder, {key(KEY_LEFTSHIFT, 1), report, dropped, key(KEY_LEFTSHIFT, 0), key(KEY_A, 1)}),
              (std::vector<Seen>{{Key::shift, true, false, {}}}));
    EXPECT_FALSE(decoder.needsResync()) << "not before the report that ends the dropped ones";
    EXPECT_TRUE(decode(decoder, {report}).empty());
    ASSERT_TRUE(decoder.needsResync());

    // The device says only A is down now.
    const std::uint16_t down[] = {KEY_A};
    // Resync replaces what this decoder believed to be down: Shift is let go without an event and
    // A is taken as held, so A's release is reported and Space carries no Shift.
    decoder.resync(down);
    EXPECT_FALSE(decoder.needsResync());
    EXPECT_EQ(decode(decoder, {key(KEY_A, 0), report, key(KEY_SPACE, 1), report}),
              (std::vector<Seen>{{Key::other, false, false, {}}, {Key::space, true, false, {}}}));
}

TEST(EvdevDecoderTest, KeyboardsShareTheirModifiersAndAKeyboardThatGoesAwayTakesItsKeys) {
    KeyboardState keys;
    EvdevDecoder laptop(keys, 1);
    EvdevDecoder external(keys, 2);
    decode(laptop, {key(KEY_LEFTSHIFT, 1), report});
    // Shift is released on the external keyboard only; each device's keys count separately, so the
    // laptop's press still holds the modifier.
    decode(external, {key(KEY_LEFTSHIFT, 1), key(KEY_LEFTSHIFT, 0), report});
    EXPECT_EQ(decode(external, {key(KEY_RIGHTCTRL, 1), report}),
              (std::vector<Seen>{{Key::rightControl, true, false, {Key::shift}}}))
        << "Shift is still down on the laptop";

    // The first call lets go of the laptop's Shift and says so; the second finds nothing left, and
    // the release below carries no modifier.
    EXPECT_TRUE(laptop.forget());
    EXPECT_FALSE(laptop.forget());
    EXPECT_EQ(decode(external, {key(KEY_RIGHTCTRL, 0), report}),
              (std::vector<Seen>{{Key::rightControl, false, false, {}}}));
}

} // namespace
} // namespace quillvoce::evdev
