/*
 * Checks the sentences and figures the setup window shows, and the height it would like to have.
 * The text functions are called directly with plain values, so no window is opened. Where there is
 * nothing to say they return no value rather than an empty string, and the tests tell the two
 * apart.
 */
#include "ui/setup/SetupTexts.h"

#include "app/recognition/TranscriptionError.h"
#include "ui/setup/SetupWindow.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// Fixed, so that the decimal points and percent signs expected below do not depend on the
// machine's own locale.
const QLocale english(QLocale::English, QLocale::UnitedStates);

TEST(SetupTexts, TheTestBlockerNamesTheFirstMissingThing) {
    struct Case {
        bool microphone, recogniser, model;
        std::optional<QString> blocker;
    };
    // Each row supplies one thing more than the row above. With all three missing only the
    // microphone is named, so the user is led through them in that order.
    const Case cases[] = {
        {false, false, false, QStringLiteral("Allow microphone access to start the test.")},
        {true, false, false, description(TranscriptionError::helperMissing)},
        {true, true, false, QStringLiteral("Download a model to start the test.")},
        {true, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetupTexts::testBlocker(c.microphone, c.recogniser, c.model), c.blocker);
    }
}

TEST(SetupTexts, TheDictionaryNoteCountsTheWordsThatFit) {
    QStringList words;
    for (int i = 0; i < 100; ++i) {
        // Nine characters and a digit make ten. The digit repeats, so the 100 words hold only ten
        // different ones, and still just 50 fit: repeats are not merged.
        words.append(QStringLiteral("Ten chars%1").arg(i % 10).left(10));
    }
    EXPECT_EQ(SetupTexts::dictionaryNote(words),
              QStringLiteral("Only the first 50 words fit in a dictation. Delete words you no longer need."));
    // Exactly 50 words is the edge where everything fits and no note is due.
    EXPECT_EQ(SetupTexts::dictionaryNote(words.mid(0, 50)), std::nullopt);
    EXPECT_EQ(SetupTexts::dictionaryNote({}), std::nullopt);
}

TEST(SetupTexts, NumbersAreFormattedAsTheWindowShowsThem) {
    EXPECT_EQ(SetupTexts::modelTiming(2.0, english),
              QStringLiteral("On this computer: 2.0 s on average for 2\u20134 s clips."));
    EXPECT_EQ(SetupTexts::modelTiming(std::nullopt, english), std::nullopt);
    EXPECT_EQ(
        SetupTexts::modelDetail(WhisperModel::base, english),
        QStringLiteral("Fastest. Good for short, clear dictation. 148 MB download \u00b7 up to 0.4 GB of "
                       "memory."));
    // Rounded to the nearest whole percent.
    EXPECT_EQ(SetupTexts::percentage(0.634, english), QStringLiteral("63%"));
    EXPECT_EQ(SetupTexts::percentage(0.636, english), QStringLiteral("64%"));
    EXPECT_EQ(SetupTexts::percentage(0.994, english), QStringLiteral("99%"));
    // Rounding lets 100% appear slightly before the end, from 0.995 upwards or thereabouts.
    EXPECT_EQ(SetupTexts::percentage(0.996, english), QStringLiteral("100%"));
    EXPECT_EQ(SetupTexts::percentage(1.0, english), QStringLiteral("100%"));
}

TEST(SetupTexts, TheInstructionsNameTheDictationKeyAndItsMode) {
    // The double asterisks around the key names are part of the returned text.
    EXPECT_EQ(
        SetupTexts::headerInstruction(FnMode::toggle, DictationKey::f13),
        QStringLiteral("Press **F13** once and speak. Press **F13** again to transcribe. Press **Esc** to "
                       "cancel."));
    EXPECT_EQ(SetupTexts::testPrompt(FnMode::toggle, DictationKey::menu),
              QStringLiteral("Click to start, or press Menu."));
    EXPECT_EQ(SetupTexts::testPrompt(FnMode::hold, DictationKey::rightControl),
              QStringLiteral("Click to start, or hold Right Ctrl while speaking."));
}

TEST(SetupWindowSize, TheIdealHeightLeavesRoomAndStopsAt720) {
    // The ideal height is the available one less 70, held between 420 and 720: 700 gives 630, 491
    // gives 421, 489 would give 419 and is raised, and 900 would give 830 and is lowered. With no
    // known height the largest is used.
    EXPECT_EQ(SetupWindow::idealHeight(900), 720);
    EXPECT_EQ(SetupWindow::idealHeight(700), 630);
    EXPECT_EQ(SetupWindow::idealHeight(491), 421);
    EXPECT_EQ(SetupWindow::idealHeight(489), 420) << "never below the smallest height, 420";
    EXPECT_EQ(SetupWindow::idealHeight(std::nullopt), 720);
}

} // namespace
} // namespace quillvoce
