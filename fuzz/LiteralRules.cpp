#include "LiteralRules.h"

#include "core/IcuText.h"

#include <algorithm>
#include <optional>
#include <unicode/uniset.h>

namespace quillvoce::fuzz::LiteralRules {

namespace {

void replaceEvery(icu::UnicodeString& text, const icu::UnicodeString& pattern,
                  const icu::UnicodeString& replacement, std::uint32_t flags = 0) {
    const auto compiled = IcuText::compile(pattern, flags);
    IcuText::replaceAll(text, compiled.get(), replacement);
}

// White space runs become one space, then the spaces at both ends go.
void collapseAndTrim(icu::UnicodeString& text) {
    replaceEvery(text, uR"(\s+)", u" ");
    replaceEvery(text, uR"(^ | $)", {});
}

// A replacement text that stands for itself: "$" and "\" would otherwise refer to groups or escape.
icu::UnicodeString literalReplacement(const icu::UnicodeString& text) {
    icu::UnicodeString escaped;
    for (std::int32_t i = 0; i < text.length(); ++i) {
        if (text[i] == u'$' || text[i] == u'\\') {
            escaped.append(u'\\');
        }
        escaped.append(text[i]);
    }
    return escaped;
}

// [\p{L}\p{N}] as a case-insensitive pattern matches it, found code point by code point from what ICU's
// matcher answers, so that the patterns below need not be compiled case-insensitively as a whole:
// closing the letter classes over case takes ICU milliseconds on every compile.
const icu::UnicodeString& letterOrNumberIgnoringCase() {
    static const icu::UnicodeString spelled = [] {
        const auto pattern = IcuText::compile(uR"([\p{L}\p{N}])", UREGEX_CASE_INSENSITIVE);
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString none;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(none, status));
        icu::UnicodeSet set;
        std::optional<UChar32> runStart;
        for (UChar32 c = 0; c <= 0x110000; ++c) {
            bool inClass = false;
            if (c <= 0x10FFFF) {
                const icu::UnicodeString one(c);
                matcher->reset(one);
                inClass = matcher->matches(status);
            }
            if (inClass && !runStart) {
                runStart = c;
            } else if (!inClass && runStart) {
                set.add(*runStart, c - 1);
                runStart.reset();
            }
        }
        // Written as the plain classes plus what case adds to them, which compiles far faster than every
        // range.
        UErrorCode setStatus = U_ZERO_ERROR;
        const icu::UnicodeSet plain(uR"([\p{L}\p{N}])", setStatus);
        set.removeAll(plain);
        icu::UnicodeString added;
        set.toPattern(added, true);
        return uR"([\p{L}\p{N})" + added + u"]";
    }();
    return spelled;
}

} // namespace

std::string clean(std::string_view text) {
    icu::UnicodeString s = IcuText::fromUtf8(text);
    replaceEvery(s, uR"(\[[^\]]*\])", u" ");
    replaceEvery(s, uR"(\*[^*]*\*)", u" ");
    replaceEvery(s, u"\u266A+", u" ");
    replaceEvery(s, uR"(\s+)", u" ");
    replaceEvery(s, uR"( ([,.;:!?]))", u"$1");
    replaceEvery(s, uR"(^\s+|\s+$)", {});
    return IcuText::toUtf8(s);
}

std::string veryCasual(std::string_view text, const std::vector<std::string>& words) {
    icu::UnicodeString s = IcuText::fromUtf8(text);
    replaceEvery(s, u"[\u00BF\u00A1]", {});
    replaceEvery(s, uR"([.,;:!?\u2026]+(?=\s|$))", {});
    icu::UnicodeString cased = IcuText::fromUtf8(applyCasing(IcuText::toUtf8(IcuText::lowercased(s)), words));
    collapseAndTrim(cased);
    return IcuText::toUtf8(cased);
}

std::string applyCasing(std::string_view text, const std::vector<std::string>& words) {
    std::vector<icu::UnicodeString> entries;
    for (const auto& word : words) {
        icu::UnicodeString entry = IcuText::fromUtf8(word);
        if (IcuText::graphemeCount(entry) >= 2) {
            entries.push_back(entry);
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return IcuText::graphemeCount(a) > IcuText::graphemeCount(b);
    });
    icu::UnicodeString s = IcuText::fromUtf8(text);
    for (const auto& entry : entries) {
        // (?<![\p{L}\p{N}])entry(?![\p{L}\p{N}]), all of it case-insensitive.
        const icu::UnicodeString& boundary = letterOrNumberIgnoringCase();
        replaceEvery(
            s, u"(?<!" + boundary + u")(?i:" + IcuText::literalPattern(entry) + u")(?!" + boundary + u")",
            literalReplacement(entry));
    }
    return IcuText::toUtf8(s);
}

} // namespace quillvoce::fuzz::LiteralRules
