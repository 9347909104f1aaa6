/*
 * Checks how dictated text is rewritten in three styles, from untouched to lower case without
 * closing punctuation. Tables of input and expected output fix the individual rules, and a
 * generated set of short texts compares the very casual style with an independent regular
 * expression. Further tests cover the process locale and very large inputs.
 */
#include "core/WritingStyle.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <vector>

namespace quillvoce {
namespace {

using S = WritingStyle;

TEST(WritingStyle, RawValuesAreExactAndInOrder) {
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(allCases<S>(), (std::array{S::formal, S::casual, S::veryCasual}));
    for (S style : allCases<S>()) {
        EXPECT_EQ(fromRawValue<S>(rawValue(style)), style);
    }
    EXPECT_EQ(rawValue(S::veryCasual), "veryCasual");
    for (const char* other : {"VeryCasual", "very casual", "Formal", "", " formal"}) {
        EXPECT_EQ(fromRawValue<S>(other), std::nullopt) << other;
    }
}

// The examples are compared with fixed text and are not produced by apply here, so a change to a
// style's rules needs a look at its example too.
TEST(WritingStyle, ShowsLabelSummaryAndExample) {
    struct Row {
        S style;
        std::string label;
        std::string summary;
        std::string example;
    };
    const std::vector<Row> rows{
        {S::formal, "Formal", "Capitals and full punctuation.",
         "Hey, are you free for lunch tomorrow? Let's meet at 12:30, if that works for you."},
        {S::casual, "Casual", "Capitals, fewer commas, no full stop at the end.",
         "Hey are you free for lunch tomorrow? Let's meet at 12:30 if that works for you"},
        {S::veryCasual, "Very casual", "No capitals and no punctuation.",
         "hey are you free for lunch tomorrow let's meet at 12:30 if that works for you"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(label(row.style), row.label);
        EXPECT_EQ(summary(row.style), row.summary);
        EXPECT_EQ(example(row.style), row.example);
    }
}

struct Case {
    S style;
    std::string input;
    // Spellings that very casual keeps despite lower-casing, matched whatever the case of the
    // input: with "iPhone" listed, "IPHONE" becomes "iPhone". The longer entry wins over a shorter
    // one it contains, even when listed later, as "New York" shows.
    std::vector<std::string> words;
    std::string expected;
};

TEST(WritingStyle, AppliesEachStyle) {
    // Position decides what goes. A comma is dropped before white space or at the end, so "1,000"
    // and "Hello,world" keep theirs, and "e.g. this" loses just the second dot. Casual and very
    // casual also join white space into single spaces and trim both ends.
    const std::vector<Case> cases{
        // Formal touches nothing, not even white space or invalid bytes.
        {S::formal, "  Hello, world.  ", {}, "  Hello, world.  "},
        {S::formal, "bad \xff\xfe byte\t", {"Bad"}, "bad \xff\xfe byte\t"},

        {S::casual, "Wait... what.", {}, "Wait... what"},
        // An ellipsis at the end keeps all three dots.
        {S::casual, "Wait...", {}, "Wait..."},
        {S::casual, "Wait... ", {}, "Wait..."},
        {S::casual, "Done.  ", {}, "Done"},
        {S::casual, "Well, 1,000 apples, ok", {}, "Well 1,000 apples ok"},
        {S::casual, "Really? Yes! Great.", {}, "Really? Yes! Great"},
        {S::casual, "Trailing comma,", {}, "Trailing comma"},
        {S::casual, "Hello,world", {}, "Hello,world"},
        {S::casual, "End,\nnext line.\n\n", {}, "End next line"},
        {S::casual, "a.\tb.", {}, "a. b"},
        {S::casual, "\t Hello, world. \t", {}, "Hello world"},
        {S::casual, "Ja,\u00A0gut.\u2028", {}, "Ja gut"},
        {S::casual, "東京, 大阪。", {}, "東京 大阪。"},
        {S::casual, "Bravo, 👍🏽.", {}, "Bravo 👍🏽"},
        {S::casual, "", {}, ""},
        {S::casual, " \u3000 ", {}, ""},
        {S::casual, "ok,\xff.", {}, "ok,\xEF\xBF\xBD"},

        {S::veryCasual, "¿Qué tal? ¡Bien!", {}, "qué tal bien"},
        {S::veryCasual, "e.g. this", {}, "e.g this"},
        {S::veryCasual, "I love my IPHONE.", {"iPhone"}, "i love my iPhone"},
        {S::veryCasual, "I LIVE IN NEW YORK.", {"York", "New York"}, "i live in New York"},
        {S::veryCasual, "Wait… WHAT?!", {}, "wait what"},
        {S::veryCasual, "Meet at 12:30, OK?", {}, "meet at 12:30 ok"},
        {S::veryCasual, "Hi ... there", {}, "hi there"},
        {S::veryCasual, "wow!!!x wow!!! x", {}, "wow!!!x wow x"},
        {S::veryCasual, "ÉCOLE À ΟΔΟΣ.", {}, "école à οδος"},
        {S::veryCasual,
         "Great job 👍🏽! 👨‍👩‍👧‍👦",
         {},
         "great job 👍🏽 👨‍👩‍👧‍👦"},
        {S::veryCasual, "A\u3000B.\u00A0", {}, "a b"},
        {S::veryCasual, "你好，世界。", {}, "你好，世界。"},
        {S::veryCasual, "OK \xff!", {}, "ok \xEF\xBF\xBD"},
        {S::veryCasual, "", {"Anna"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply(c.style, c.input, c.words), c.expected) << rawValue(c.style) << " of: " << c.input;
    }
}

TEST(WritingStyle, LowerCasesTheSameWhateverTheLocale) {
    // The ICU default locale is shared by the whole process, so it is saved here and put back
    // before the result is checked.
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // Turkish rules would lower-case "I" to a dotless letter and break "title". Under the neutral
    // rules the dotted capital becomes "i" followed by the combining dot U+0307.
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    const std::string styled = apply(S::veryCasual, "TITLE İSTANBUL", {});
    icu::Locale::setDefault(previous, status);
    EXPECT_EQ(styled, "title i\u0307stanbul");
}

// Every short text over a telling alphabet loses exactly what the plain rule
// "[.,;:!?…]+(?=\s|$)" removes, followed by the collapsing of spaces.
TEST(WritingStyle, VeryCasualRemovesWhatThePlainPunctuationRuleRemoves) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexPattern> plain(
        icu::RegexPattern::compile(uR"([.,;:!?\u2026]+(?=\s|$))", 0, status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::vector<std::string> texts{""};
    // Each text is extended by each of the four symbols, shortest first. The list ends at 20,001
    // entries, which holds all texts of up to six symbols and many of seven. Indexing is required
    // because push_back may move the elements.
    for (std::size_t i = 0; i < texts.size() && texts.size() < 20000; ++i) {
        for (const char* symbol : {".", "!", "a", " "}) {
            texts.push_back(texts[i] + symbol);
        }
    }
    for (const auto& text : texts) {
        // The matcher refers to this string without copying it, so the string must outlive the
        // matcher.
        const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
        const std::unique_ptr<icu::RegexMatcher> matcher(plain->matcher(input, status));
        std::string removed;
        matcher->replaceAll(icu::UnicodeString(), status).toUTF8String(removed);
        std::string expected;
        for (char c : removed) {
            // Skips leading spaces and repeats. "a . !" loses both marks, leaving "a" and two
            // spaces, of which one is kept.
            if (c != ' ' || (!expected.empty() && expected.back() != ' ')) {
                expected += c;
            }
        }
        // At most one space can be left at the end, so a single pop is enough.
        if (!expected.empty() && expected.back() == ' ') {
            expected.pop_back();
        }
        ASSERT_EQ(apply(S::veryCasual, text, {}), expected) << "text: '" << text << "'";
    }
}

// Punctuation is removed only in whole runs before white space or the end, even when the run is long.
TEST(WritingStyle, VeryCasualHandlesLongPunctuationRuns) {
    // The first run stands before X and stays, while the second reaches the end and goes.
    // Restarting the scan at each mark of the first run would cost about 5 x 10^11 steps.
    const std::string bangs(1'000'000, '!');
    EXPECT_EQ(apply(S::veryCasual, "WOW" + bangs + "X" + bangs, {}), "wow" + bangs + "x");
}

TEST(WritingStyle, HandlesMegabytesOfText) {
    std::string input;
    std::string casual;
    std::string veryCasual;
    for (int i = 0; i < 50000; ++i) {
        // The full stop after "schön" survives in casual because more text follows it. The line
        // break turns into the single space that ends each expected piece.
        input += "Ja, Zürich ist schön. 1,000 Leute?\n";
        casual += "Ja Zürich ist schön. 1,000 Leute? ";
        veryCasual += "ja Zürich ist schön 1,000 leute ";
    }
    // The last line break is trimmed, so the final space has no counterpart in the output.
    casual.pop_back();
    veryCasual.pop_back();
    EXPECT_EQ(apply(S::casual, input, {}), casual);
    EXPECT_EQ(apply(S::veryCasual, input, {"Zürich"}), veryCasual);
}

} // namespace
} // namespace quillvoce
