#include "core/PersonalDictionary.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unicode/regex.h>
#include <vector>

namespace quillvoce {
namespace {

namespace PD = PersonalDictionary;
using Words = std::vector<std::string>;

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Entries "w000" ... of the given length, distinct.
Words numberedEntries(int count, std::size_t length) {
    Words entries;
    for (int i = 0; i < count; ++i) {
        std::string entry = "w" + std::to_string(i);
        entry.resize(length, 'x');
        entries.push_back(entry);
    }
    return entries;
}

const std::string thumb = "👍🏽";                   // two code points, one character
const std::string family = "👨‍👩‍👧‍👦"; // seven code points, one character
const std::string eAcute = "e\u0301";                   // two code points, one character
const std::string replacement = "\xEF\xBF\xBD";         // U+FFFD

TEST(PersonalDictionary, ParseSplitsNormalisesAndLimitsLength) {
    struct Case {
        std::string input;
        Words expected;
    };
    const std::vector<Case> cases{
        {"Anna, Bob;Carol\n  New   York  ,,", {"Anna", "Bob", "Carol", "New York"}},
        {"Anna\r\nBob", {"Anna Bob"}},
        {"  ", {}},
        {"", {}},
        {",;\n", {}},
        {"b, a, b", {"b", "a", "b"}},
        {"a\tb", {"a b"}},
        {repeated("a", 41) + "," + repeated("b", 40), {repeated("b", 40)}},
        {repeated(thumb, 40) + "\n" + repeated(thumb, 41), {repeated(thumb, 40)}},
        {repeated(family, 40) + ";" + repeated(eAcute, 40), {repeated(family, 40), repeated(eAcute, 40)}},
        {repeated(eAcute, 41), {}},
        // Inner white space counts once after normalising: 20 + 1 + 19 characters.
        {repeated("a", 20) + " \u3000 " + repeated("b", 19), {repeated("a", 20) + " " + repeated("b", 19)}},
        {"New\u00A0\u3000York\u2028, São  Paulo", {"New York", "São Paulo"}},
        {"東京, 大阪；名古屋", {"東京", "大阪；名古屋"}},
        // A comma carrying a combining mark is another character, not a separator.
        {"a,\u0301b", {"a,\u0301b"}},
        {"ok,\xff\xfe", {"ok", replacement + replacement}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PD::parse(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(PersonalDictionary, AddingIsCaseInsensitivelyUniqueAndCapped) {
    struct Case {
        Words added;
        Words list;
        Words expected;
    };
    Words ninetyNine = numberedEntries(99, 4);
    Words hundred = ninetyNine;
    hundred.push_back("last");
    Words ninetyNineThenX = ninetyNine;
    ninetyNineThenX.push_back("x");
    Words hundredAndOne = hundred;
    hundredAndOne.push_back("extra");
    const std::vector<Case> cases{
        {{"anna", "Dave", "dave"}, {"Anna", "Bob"}, {"Anna", "Bob", "Dave"}},
        {{"b"}, {"A", "a"}, {"A", "a", "b"}},
        {{"ZÜRICH", "zürich", "ΟΔΟΣ"}, {"Zürich", "οδος"}, {"Zürich", "οδος"}},
        {{"東京", "東京", thumb}, {}, {"東京", thumb}},
        {{"new"}, hundred, hundred},
        {{"new"}, hundredAndOne, hundredAndOne},
        {{"w0xx", "x", "y"}, ninetyNine, ninetyNineThenX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PD::adding(c.added, c.list), c.expected);
    }
}

TEST(PersonalDictionary, PromptWordsFillTheBudgetInOrder) {
    const Words tenChars = numberedEntries(100, 10);
    EXPECT_EQ(PD::promptWords(tenChars), Words(tenChars.begin(), tenChars.begin() + 50));

    const Words exact{repeated("a", 598)};
    EXPECT_EQ(PD::promptWords({repeated("a", 598), "b"}), exact);
    // The first entry that overflows ends the prompt; a shorter one after it is not tried.
    EXPECT_EQ(PD::promptWords({repeated("a", 300), repeated("b", 290), repeated("c", 20), "d"}),
              (Words{repeated("a", 300), repeated("b", 290)}));
    EXPECT_EQ(PD::promptWords({}), Words{});
    EXPECT_EQ(PD::promptWords({repeated("a", 599)}), Words{});

    // Characters, not bytes or code points: 100 entries of 4 emoji cost exactly 600.
    const Words emoji(100, repeated(family, 4));
    EXPECT_EQ(PD::promptWords(emoji), emoji);
    const Words accents(101, repeated(eAcute, 4));
    EXPECT_EQ(PD::promptWords(accents).size(), 100u);
}

TEST(PersonalDictionary, PromptJoinsTheWordsThatFit) {
    EXPECT_EQ(PD::prompt({"Anna", "DeLuca", "Zürich"}), "Anna, DeLuca, Zürich.");
    EXPECT_EQ(PD::prompt({"東京"}), "東京.");
    EXPECT_EQ(PD::prompt({}), std::nullopt);
    EXPECT_EQ(PD::prompt({repeated("a", 599), "b"}), std::nullopt);
    // Every entry after the first is preceded by the separator, an empty one too.
    EXPECT_EQ(PD::prompt({"", "Bob"}), ", Bob.");
    EXPECT_EQ(PD::prompt({"Anna", "", "Bob"}), "Anna, , Bob.");
}

TEST(PersonalDictionary, ApplyCasingRestoresWholeWords) {
    struct Case {
        std::string text;
        Words words;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"we met anna and deluca", {"Anna", "DeLuca"}, "we met Anna and DeLuca"},
        {"annamaria", {"Anna"}, "annamaria"},
        {"x marks the spot", {"X"}, "x marks the spot"},
        {"anna2 2anna anna_b", {"Anna"}, "anna2 2anna Anna_b"},
        // A match refused for the letter before it does not hide the one overlapping it.
        {"ba-a-a", {"A-A"}, "ba-A-A"},
        {"new york", {"York", "New York"}, "New York"},
        // Longest first, so the shorter entry has the last word inside the longer one.
        {"new york", {"YORK", "New York"}, "New YORK"},
        // Equal lengths keep list order, so the later entry wins.
        {"ab", {"Ab", "aB"}, "aB"},
        // Pattern and replacement syntax in an entry is literal.
        {"i code c++ daily", {"C++"}, "i code C++ daily"},
        {"axb a.b", {"A.B"}, "axb A.B"},
        {"paid a$1 and a$2", {"A$1"}, "paid A$1 and a$2"},
        {"path c:\\temp", {"C:\\Temp"}, "path C:\\Temp"},
        {"q\\e(b and Q\\E(B", {"Q\\E(b"}, "Q\\E(b and Q\\E(b"},
        {"zürich and ZÜRICH", {"Zürich"}, "Zürich and Zürich"},
        {"ΟΔΟΣ and οδος", {"Οδός"}, "ΟΔΟΣ and οδος"},
        // CJK ideographs are letters, so they bound a word like any other letter.
        {"iphone与ipad, ipad", {"iPhone", "iPad"}, "iphone与ipad, iPad"},
        {"i love my iphone👍🏽", {"iPhone"}, "i love my iPhone👍🏽"},
        // One character, even of two code points, is too short to restore.
        {"u\u0308ber u\u0308", {"U\u0308"}, "u\u0308ber u\u0308"},
        {"ok", {"", "OK"}, "OK"},
        {"\xff anna", {"Anna"}, replacement + " Anna"},
        {"", {"Anna"}, ""},
        {"unchanged Text", {}, "unchanged Text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PD::applyCasing(c.text, c.words), c.expected) << "text: " << c.text;
    }
}

// Each entry, on texts full of case-folding and word-boundary traps, gives what the plain whole-word rule
// "(?<![\p{L}\p{N}])" + entry + "(?![\p{L}\p{N}])", matched case-insensitively, gives.
TEST(PersonalDictionary, ApplyCasingMatchesThePlainWholeWordRule) {
    const Words texts{"STRASSE, strasse", "Straße STRAẞE", "FFIX ffix", "ﬃX", "ΟΔΟΣ οδος οδοσ Οδός",
                      "İSTANBUL istanbul", "\u212Aelvin KELVIN kelvin", "𝐀anna 🙂anna anna𝐀 anna🙂",
                      "anna\u0301 x_anna 2anna anna2", "ǅemal džemal DŽEMAL", "ANNA-anna.Anna",
                      "a.b axb A.B a$1 A$1",
                      // U+0345 is a mark, but case-insensitively it is also the letter iota.
                      "anna\u0345 \u0345anna ANNA\u0345b anna"};
    const Words entries{"Straße", "ﬃx", "ΟΔΟΣ", "İstanbul", "Kelvin", "Anna", "Džemal", "a.b", "A$1", "ffix"};
    for (const auto& entry : entries) {
        const icu::UnicodeString literal = icu::UnicodeString::fromUTF8(entry);
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::RegexPattern> plain(icu::RegexPattern::compile(
            uR"((?<![\p{L}\p{N}])\Q)" + literal + uR"(\E(?![\p{L}\p{N}]))", UREGEX_CASE_INSENSITIVE, status));
        ASSERT_TRUE(U_SUCCESS(status)) << entry;
        for (const auto& text : texts) {
            const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
            const std::unique_ptr<icu::RegexMatcher> matcher(plain->matcher(input, status));
            std::string expected;
            matcher->replaceAll(icu::UnicodeString(literal).findAndReplace("$", "\\$"), status)
                .toUTF8String(expected);
            ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
            EXPECT_EQ(PD::applyCasing(text, {entry}), expected) << entry << " in " << text;
        }
    }
}

TEST(PersonalDictionary, RecognisesAPromptEcho) {
    struct Case {
        std::string text;
        Words words;
        bool expected;
    };
    const Words names{"Anna", "DeLuca", "Zürich"};
    const std::vector<Case> cases{
        {"Anna, DeLuca, Zürich.", names, true},
        {"Anna DeLuca", names, false},
        {"Anna called DeLuca today", names, false},
        {"anna anna anna", names, true},
        {"ZÜRICH zürich Zürich", names, true},
        {"Anna, DeLuca, Zürich.", {}, false},
        {"Anna, DeLuca, Zürich.", {"!!!", ""}, false},
        {"", names, false},
        {"york new york", {"New York"}, true},
        {"東京、東京、東京", {"東京"}, true},
        {"東京東京東京", {"東京"}, false},
        {"Anna 👍🏽 Anna 👨‍👩‍👧‍👦 Anna", names, true},
        {"r2d2 R2D2 r2d2", {"R2D2"}, true},
        {"\xff anna anna anna", names, true},
        // Words are made of user-perceived characters: a combining mark belongs to its letter.
        {"राहुल", {"राहुल शर्मा"}, false},
        {"राहुल राहुल राहुल", {"राहुल शर्मा"}, true},
        {"Zu\u0308rich Anna", {"Zu\u0308rich", "Anna"}, false},
        {"İstanbul İstanbul", {"İstanbul"}, false},
        {"İstanbul İstanbul İstanbul", {"İstanbul"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PD::isPromptEcho(c.text, c.words), c.expected) << "text: " << c.text;
    }
}

TEST(PersonalDictionary, HandlesMegabytesOfText) {
    const Words names{"Anna", "DeLuca", "Zürich", "東京", "iPhone"};
    const std::string echo = repeated("anna, deluca, zürich, 東京, iphone. ", 30000); // about 1 MB
    EXPECT_TRUE(PD::isPromptEcho(echo, names));
    EXPECT_FALSE(PD::isPromptEcho(echo + "today", names));
    EXPECT_EQ(PD::applyCasing(echo, names), repeated("Anna, DeLuca, Zürich, 東京, iPhone. ", 30000));
    EXPECT_EQ(PD::parse(echo).size(), 120001u);
    EXPECT_EQ(PD::parse(repeated("word ", 200000)), Words{});
}

} // namespace
} // namespace quillvoce
