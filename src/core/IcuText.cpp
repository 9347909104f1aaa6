/*
 * Moves text between UTF-8 and ICU strings and builds the regex and character-boundary steps on
 * top. ICU status codes stay inside each function, which turns a failure into null, unchanged text
 * or a simpler answer. Two ICU objects outlive a call: the white-space pattern, shared by all
 * threads, and the break iterator, one per thread.
 */
#include "IcuText.h"

#include <climits>
#include <cstdio>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

namespace quillvoce::IcuText {

icu::UnicodeString fromUtf8(std::string_view text) {
    constexpr std::size_t limit = INT32_MAX;
    if (text.size() > limit) {
        std::size_t end = limit;
        // Continuation bytes have the form 10xxxxxx. Backing up until text[end] is not one puts
        // the cut just before a character's first byte; text[end] is readable because the text is
        // longer than limit.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        text = text.substr(0, end);
    }
    // Ill-formed sequences become U+FFFD.
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString lowercased(icu::UnicodeString text) {
    text.toLower(icu::Locale::getRoot());
    return text;
}

bool isWhiteSpace(UChar32 c) {
    return u_isUWhiteSpace(c);
}

bool isLetterOrNumber(UChar32 c) {
    // One mask test covers every letter and number subcategory; combining marks belong to neither
    // group.
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::unique_ptr<icu::RegexPattern> compile(const icu::UnicodeString& pattern, std::uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, flags, where, status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

void replaceAll(icu::UnicodeString& text, const icu::RegexPattern* pattern,
                const icu::UnicodeString& replacement) {
    if (pattern == nullptr) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher) {
        return;
    }
    icu::UnicodeString result = matcher->replaceAll(replacement, status);
    // The matcher refers to text, so it is destroyed before text is overwritten.
    matcher.reset();
    if (U_SUCCESS(status) && !result.isBogus()) {
        text = std::move(result);
    }
}

void collapseWhiteSpace(icu::UnicodeString& text) {
    // Compiled on the first call and then kept, even if null. Sharing it between threads works
    // because a pattern is immutable and replaceAll makes its own matcher.
    static const auto runs = compile(uR"(\s+)");
    replaceAll(text, runs.get(), u" ");
}

icu::UnicodeString literalPattern(const icu::UnicodeString& text) {
    // Only ASCII letters and digits are written as themselves; everything else as \x{...}, which is a
    // literal whatever the character, so no entry can inject pattern syntax.
    icu::UnicodeString pattern;
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        // The ASCII bound comes first because u_isalnum also accepts letters such as "é". "C+é"
        // becomes C\x{2B}\x{E9}.
        if (c < 0x80 && u_isalnum(c)) {
            pattern.append(c);
        } else {
            // The longest escape, \x{10FFFF}, takes 10 characters plus the terminator.
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\x{%X}", static_cast<unsigned>(c));
            pattern.append(icu::UnicodeString(hex, -1, icu::UnicodeString::kInvariant));
        }
    }
    return pattern;
}

std::vector<std::int32_t> graphemeBoundaries(const icu::UnicodeString& text) {
    // Making an iterator costs microseconds and one is not safe to share, so each thread keeps its own.
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    // The leading 0 is there even for empty text. An "e" with a combining acute, then "x", gives
    // 0, 2, 3.
    std::vector<std::int32_t> boundaries{0};
    if (iterator) {
        iterator->setText(text);
        for (std::int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next()) {
            boundaries.push_back(b);
        }
    } else {
        // Without ICU's break rules, code points are the closest defined answer.
        for (std::int32_t i = 0; i < text.length();) {
            // Steps over both halves of a surrogate pair, so no boundary falls inside one.
            i = text.moveIndex32(i, 1);
            boundaries.push_back(i);
        }
    }
    return boundaries;
}

std::size_t graphemeCount(const icu::UnicodeString& text) {
    // Boundaries enclose one character fewer than their number; as there is at least one, the
    // subtraction cannot wrap.
    return graphemeBoundaries(text).size() - 1;
}

} // namespace quillvoce::IcuText
