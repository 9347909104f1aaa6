/*
 * Runs swayBindings over a table of modes and keys and compares each list of configuration lines
 * as a whole, so a missing, extra or reordered line fails.
 */
#include "app/shortcuts/DesktopBindings.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The lines a sway user pastes into the configuration, for each kind of dictation key and each mode.
TEST(DesktopBindings, BindTheDictationKeyTheChordAndCancellingInSwaysWords) {
    struct Case {
        FnMode mode;
        DictationKey key;
        QStringList lines;
    };
    // This line and the next close the expected list in each case, whatever the mode and the key.
    const QString chord = QStringLiteral("bindsym --no-repeat Ctrl+Alt+space exec quillvoce toggle");
    const QString cancel = QStringLiteral("bindsym Ctrl+Alt+Escape exec quillvoce cancel");
    // Hold mode takes two lines for a key, one that starts on press and one that stops on release,
    // while toggle mode takes a single line. In the case for fn no line names the key, and just
    // the two shared ones remain.
    const std::vector<Case> cases{
        {FnMode::hold,
         DictationKey::rightControl,
         {QStringLiteral("bindsym --no-repeat Control_R exec quillvoce start"),
          QStringLiteral("bindsym --release Control_R exec quillvoce stop"), chord, cancel}},
        {FnMode::toggle,
         DictationKey::pause,
         {QStringLiteral("bindsym --no-repeat Pause exec quillvoce toggle"), chord, cancel}},
        {FnMode::hold,
         DictationKey::scrollLock,
         {QStringLiteral("bindsym --no-repeat Scroll_Lock exec quillvoce start"),
          QStringLiteral("bindsym --release Scroll_Lock exec quillvoce stop"), chord, cancel}},
        {FnMode::toggle,
         DictationKey::menu,
         {QStringLiteral("bindsym --no-repeat Menu exec quillvoce toggle"), chord, cancel}},
        {FnMode::toggle,
         DictationKey::f13,
         {QStringLiteral("bindsym --no-repeat F13 exec quillvoce toggle"), chord, cancel}},
        {FnMode::toggle,
         DictationKey::f24,
         {QStringLiteral("bindsym --no-repeat F24 exec quillvoce toggle"), chord, cancel}},
        {FnMode::hold, DictationKey::fn, {chord, cancel}},
    };
    for (const Case& c : cases) {
        // Names the expected lines on failure, since all cases share one check.
        SCOPED_TRACE(c.lines.join('\n').toStdString());
        EXPECT_EQ(swayBindings(c.mode, c.key), c.lines);
    }
}

} // namespace
} // namespace quillvoce
