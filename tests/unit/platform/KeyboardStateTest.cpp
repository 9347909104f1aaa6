#include "platform/linux/keyboard/KeyboardState.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

TEST(KeyboardStateTest, APressOfAKeyDownRepeatsUnlessItWasOnlyFoundDownWhenTakingStock) {
    KeyboardState keys;
    EXPECT_FALSE(keys.apply(1, Key::pause, true, 1.0).autoRepeat);
    EXPECT_TRUE(keys.apply(1, Key::pause, true, 1.1).autoRepeat);

    // Found down while taking stock, its press event arriving after: a press, then repeats.
    keys.assumeDown(2, Key::rightControl);
    EXPECT_TRUE(keys.isDown(2));
    EXPECT_FALSE(keys.apply(2, Key::rightControl, true, 1.2).autoRepeat);
    EXPECT_TRUE(keys.apply(2, Key::rightControl, true, 1.3).autoRepeat);
}

TEST(KeyboardStateTest, EventsCountTheOtherModifiersAndKeepTheKeyAKeyWasPressedAs) {
    KeyboardState keys;
    keys.apply(10, Key::shift, true, 1.0);
    keys.assumeDown(11, Key::alt);
    const KeyEvent shiftAgain = keys.apply(12, Key::shift, true, 1.1);
    EXPECT_EQ(shiftAgain.held, (ModifierSet{Key::shift, Key::alt})) << "the other Shift counts";
    // The layout changed meanwhile: code 10 is released as the Shift it was pressed as.
    const KeyEvent released = keys.apply(10, Key::other, false, 1.2);
    EXPECT_EQ(released.key, Key::shift);
    EXPECT_EQ(released.held, (ModifierSet{Key::shift, Key::alt}));
    EXPECT_TRUE(keys.forget([](std::uint32_t code) { return code == 11; }));
    EXPECT_EQ(keys.apply(13, Key::space, true, 1.3).held, (ModifierSet{Key::shift}));
}

} // namespace
} // namespace quillvoce
