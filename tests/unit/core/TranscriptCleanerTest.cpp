#include "core/TranscriptCleaner.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillvoce {
namespace {

struct Case {
    std::string input;
    std::string expected;
};

TEST(TranscriptCleaner, RemovesAnnotationsAndRepairsSpacing) {
    const std::vector<Case> cases{
        {"[BLANK_AUDIO]", ""},
        {"[Music] ♪♪", ""},
        {" [BLANK_AUDIO] Hello , world ! *laughs* ♪♪ ok\n", "Hello, world! ok"},
        {"", ""},
        {" \t\n", ""},
        // A marker ends at its first closing bracket; openers inside it are swallowed.
        {"x [a]y[b] z", "x y z"},
        {"[[nested] stays]", "stays]"},
        {"he[inaudible]llo", "he llo"},
        {"*a* b *c", "b *c"},
        {"[x *y] z*", "z*"},
        {"♪ la la ♪", "la la"},
        // Unmatched openers stay, line breaks join into single spaces.
        {"Hello [world", "Hello [world"},
        {"a * b", "a * b"},
        {"one\ntwo\r\nthree\tfour", "one two three four"},
        {"a , , b", "a,, b"},
        {"Really ? Yes ; no : maybe .", "Really? Yes; no: maybe."},
        // Unicode white space is white space; punctuation outside the list keeps its space.
        {"Grüße\u00A0\u3000 aus\u2028Zürich 。", "Grüße aus Zürich 。"},
        {"\u3000hello\u2029", "hello"},
        {"日本語 [音楽] テキスト", "日本語 テキスト"},
        {"👍🏽 ok . 👨‍👩‍👧‍👦", "👍🏽 ok. 👨‍👩‍👧‍👦"},
        // Invalid UTF-8 reads as U+FFFD; a NUL byte is an ordinary character.
        {"ok \xff [x]", "ok \xEF\xBF\xBD"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptCleaner::clean(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(TranscriptCleaner, HandlesMegabytesOfText) {
    std::string input;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        input += "Grüße , Welt ! [BLANK_AUDIO] *hustet*\n";
        expected += "Grüße, Welt! ";
    }
    expected.pop_back();
    EXPECT_EQ(TranscriptCleaner::clean(input), expected);

    // Openers that never close must not be rescanned to the end once each.
    const std::string openers(1'000'000, '[');
    EXPECT_EQ(TranscriptCleaner::clean(openers + " x"), openers + " x");
    const std::string stars(1'000'001, '*');
    EXPECT_EQ(TranscriptCleaner::clean(stars + "x"), "*x");
}

} // namespace
} // namespace quillvoce
