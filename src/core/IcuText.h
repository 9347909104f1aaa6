#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <vector>

// The ICU plumbing shared by the text rules. Every step is total: invalid UTF-8 reads as U+FFFD, and a
// step that ICU cannot carry out leaves the text as it was instead of throwing or crashing.
namespace quillvoce::IcuText {

// Text longer than a UnicodeString can hold (2 GiB) is cut at a character boundary, not misread.
icu::UnicodeString fromUtf8(std::string_view text);
std::string toUtf8(const icu::UnicodeString& text);

// Unicode default lower-casing: the root locale, so the user's locale (Turkish, say) cannot change it.
icu::UnicodeString lowercased(icu::UnicodeString text);

// White space as the regular-expression class \s matches it (the Unicode White_Space property).
bool isWhiteSpace(UChar32 c);
// A letter or a number: the classes \p{L} and \p{N}.
bool isLetterOrNumber(UChar32 c);

// Null when ICU rejects the pattern; the steps below then change nothing.
std::unique_ptr<icu::RegexPattern> compile(const icu::UnicodeString& pattern, std::uint32_t flags = 0);

// Replaces every non-overlapping match, scanning from the start; "$1" in the replacement is group 1.
void replaceAll(icu::UnicodeString& text, const icu::RegexPattern* pattern,
                const icu::UnicodeString& replacement);

// Every run of white space becomes one space.
void collapseWhiteSpace(icu::UnicodeString& text);

// The text as a pattern that matches exactly itself.
icu::UnicodeString literalPattern(const icu::UnicodeString& text);

// User-perceived characters (extended grapheme clusters): the offsets where they begin, plus the end.
std::vector<std::int32_t> graphemeBoundaries(const icu::UnicodeString& text);
std::size_t graphemeCount(const icu::UnicodeString& text);

} // namespace quillvoce::IcuText
