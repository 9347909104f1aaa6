/*
 * Checks how a list of dictation records is pruned and how a record's outcome, age and first words
 * are put into text. The current time is passed in as a number, so the results do not depend on
 * when the tests run.
 */
#include "core/RecentDictations.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

constexpr std::int64_t now = 1'800'000'000;
constexpr std::int64_t day = 86400;

// Only the time and the text matter to the pruning tests; the other fields are filler.
DictationRecord at(std::int64_t time, std::string text = "words") {
    return {std::move(text), time, "Text Editor", DictationOutcome::pasted};
}

TEST(RecentDictations, KeepsTheFiftyNewestOfTheLastThirtyDaysNewestFirst) {
    std::vector<DictationRecord> many;
    for (int i = 0; i < 60; ++i) {
        // Records run from oldest to newest, one second apart, the reverse of the expected order.
        // Text "59" is at now - 1, and the fifty newest reach back to "10".
        many.push_back(at(now - 60 + i, std::to_string(i)));
    }
    const std::vector<DictationRecord> kept = keptDictations(many, now);
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front().text, "59");
    EXPECT_EQ(kept.back().text, "10");

    // 30 days to the second are kept; a second more is not.
    const std::vector<DictationRecord> aged = keptDictations(
        {at(now - 30 * day - 1, "old"), at(now - 30 * day, "oldest kept"), at(now, "new")}, now);
    ASSERT_EQ(aged.size(), 2u);
    EXPECT_EQ(aged[0].text, "new");
    EXPECT_EQ(aged[1].text, "oldest kept");

    // Records of the same second keep their order.
    const std::vector<DictationRecord> same = keptDictations({at(now, "b"), at(now, "a")}, now);
    // "b" comes first in the input, so sorting by text or reversing ties would fail here.
    EXPECT_EQ(same[0].text, "b");
}

TEST(RecentDictations, OutcomesHaveExactRawValues) {
    EXPECT_EQ(rawValue(DictationOutcome::inserted), "inserted");
    EXPECT_EQ(rawValue(DictationOutcome::pasted), "pasted");
    EXPECT_EQ(rawValue(DictationOutcome::notPasted), "notPasted");
    // The lookup is case-sensitive, and an unknown value gives nothing rather than some default.
    EXPECT_EQ(fromRawValue<DictationOutcome>("Pasted"), std::nullopt);
}

TEST(RecentDictations, SaysHowLongAgoInTheLargestWholeUnit) {
    // Units are cut, not rounded: 3599 seconds are 59 whole minutes and 86399 are 23 whole hours.
    // A negative age, from a record dated ahead of the clock, reads as "just now".
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "just now"},      {59, "just now"},           {60, "1 min ago"},
        {3599, "59 min ago"}, {3600, "1 h ago"},          {86399, "23 h ago"},
        {86400, "1 d ago"},   {29 * day + 5, "29 d ago"}, {-5, "just now"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(howLongAgo(seconds), text) << seconds;
    }
}

TEST(RecentDictations, FirstWordsFitOneLineAndEndAfterAWholeWord) {
    // The limit counts characters, not bytes: "Grüße aus" has 9 characters in 11 bytes. The
    // ellipsis comes on top of the limit, so "Donau…" is 6 characters for a limit of 5. A word is
    // cut inside only when not even the first one fits.
    const std::tuple<const char*, std::size_t, const char*> cases[] = {
        {"short", 20, "short"},
        {"hello world foo", 15, "hello world foo"},
        {"hello world foo", 14, "hello world\u2026"},
        {"  line one\n\nline two ", 40, "line one line two"},
        {"Grüße aus Köln", 9, "Grüße aus\u2026"},
        {"Grüße aus Köln", 14, "Grüße aus Köln"},
        {"Donaudampfschifffahrt", 5, "Donau\u2026"},
        {"", 10, ""},
    };
    for (const auto& [text, max, expected] : cases) {
        EXPECT_EQ(firstWords(text, max), expected) << text << " " << max;
    }
}

} // namespace
} // namespace quillvoce
