#include "PersonalDictionary.h"

#include "IcuText.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace quillvoce::PersonalDictionary {

namespace {

struct UnicodeStringHash {
    std::size_t operator()(const icu::UnicodeString& s) const {
        return static_cast<std::size_t>(s.hashCode());
    }
};
using TokenSet = std::unordered_set<icu::UnicodeString, UnicodeStringHash>;

// The lower-cased maximal runs of letters and numbers, in order, until visit answers false. The runs are
// made of user-perceived characters, each a letter or number when its first code point is: a combining
// mark stays with its letter (Devanagari vowel signs, a decomposed "ü", the dot that lower-casing "İ"
// leaves), so it never splits a word in two.
template <class Visit> void forEachToken(std::string_view text, Visit visit) {
    const icu::UnicodeString s = IcuText::lowercased(IcuText::fromUtf8(text));
    const std::vector<std::int32_t> boundaries = IcuText::graphemeBoundaries(s);
    std::optional<std::int32_t> start;
    for (const std::int32_t boundary : boundaries) {
        const bool inToken = boundary < s.length() && IcuText::isLetterOrNumber(s.char32At(boundary));
        if (inToken && !start) {
            start = boundary;
        } else if (!inToken && start) {
            if (!visit(icu::UnicodeString(s, *start, boundary - *start))) {
                return;
            }
            start.reset();
        }
    }
}

std::string lowercasedUtf8(std::string_view text) {
    return IcuText::toUtf8(IcuText::lowercased(IcuText::fromUtf8(text)));
}

// [\p{L}\p{N}] as a case-insensitive pattern matches it: the classes closed over case, which adds U+0345
// COMBINING GREEK YPOGEGRAMMENI (a mark whose case fold is the letter iota).
bool isLetterOrNumberIgnoringCase(UChar32 c) {
    return c == 0x0345 || IcuText::isLetterOrNumber(c);
}

bool touchesLetterOrNumber(const icu::UnicodeString& text, std::int32_t start, std::int32_t end) {
    return (start > 0 && isLetterOrNumberIgnoringCase(text.char32At(start - 1))) ||
           (end < text.length() && isLetterOrNumberIgnoringCase(text.char32At(end)));
}

// Spells every case-insensitive occurrence of the entry as the entry, unless a letter or a number
// touches it on either side. This is "(?<![\p{L}\p{N}])entry(?![\p{L}\p{N}])" replaced throughout,
// with the two word-boundary tests made here: ICU would build the letter and number classes afresh for
// every entry's pattern, which costs milliseconds each. If ICU fails, the text stays as it was.
void restoreWholeWords(icu::UnicodeString& text, const icu::UnicodeString& entry) {
    const auto pattern = IcuText::compile(IcuText::literalPattern(entry), UREGEX_CASE_INSENSITIVE);
    if (!pattern) {
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher) {
        return;
    }
    icu::UnicodeString result;
    std::int32_t copied = 0;
    std::int32_t from = 0;
    while (matcher->find(from, status)) {
        const std::int32_t start = matcher->start(status);
        const std::int32_t end = matcher->end(status);
        if (U_FAILURE(status)) {
            return;
        }
        if (touchesLetterOrNumber(text, start, end)) {
            from = text.moveIndex32(start, 1);
        } else {
            result.append(text, copied, start - copied).append(entry);
            copied = end;
            from = end;
        }
    }
    if (U_FAILURE(status)) {
        return;
    }
    result.append(text, copied, text.length() - copied);
    matcher.reset();
    text = std::move(result);
}

} // namespace

std::vector<std::string> parse(std::string_view text) {
    const icu::UnicodeString s = IcuText::fromUtf8(text);
    const std::vector<std::int32_t> boundaries = IcuText::graphemeBoundaries(s);
    std::vector<std::string> entries;
    icu::UnicodeString piece;
    bool spacePending = false;
    const auto endPiece = [&] {
        if (!piece.isEmpty() && IcuText::graphemeCount(piece) <= maxEntryLength) {
            entries.push_back(IcuText::toUtf8(piece));
        }
        piece.remove();
        spacePending = false;
    };
    // Whole characters are compared, so CR LF (one character) is white space, not a line feed.
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const std::int32_t start = boundaries[i];
        const std::int32_t length = boundaries[i + 1] - start;
        const UChar32 first = s.char32At(start);
        if (length == 1 && (first == u',' || first == u';' || first == u'\n')) {
            endPiece();
        } else if (IcuText::isWhiteSpace(first)) {
            spacePending = !piece.isEmpty();
        } else {
            if (spacePending) {
                piece.append(u' ');
                spacePending = false;
            }
            piece.append(s, start, length);
        }
    }
    endPiece();
    return entries;
}

std::vector<std::string> adding(const std::vector<std::string>& newEntries,
                                const std::vector<std::string>& list) {
    std::unordered_set<std::string> present;
    for (const auto& entry : list) {
        present.insert(lowercasedUtf8(entry));
    }
    std::vector<std::string> result = list;
    for (const auto& entry : newEntries) {
        if (result.size() >= maxEntries) {
            break;
        }
        if (present.insert(lowercasedUtf8(entry)).second) {
            result.push_back(entry);
        }
    }
    return result;
}

std::vector<std::string> promptWords(const std::vector<std::string>& list) {
    std::vector<std::string> words;
    std::size_t total = 0;
    for (const auto& entry : list) {
        total += IcuText::graphemeCount(IcuText::fromUtf8(entry)) + 2;
        if (total > maxPromptCharacters) {
            break;
        }
        words.push_back(entry);
    }
    return words;
}

std::optional<std::string> prompt(const std::vector<std::string>& list) {
    const std::vector<std::string> words = promptWords(list);
    if (words.empty()) {
        return std::nullopt;
    }
    std::string text = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) {
        text += ", ";
        text += words[i];
    }
    return text + ".";
}

std::string applyCasing(std::string_view text, const std::vector<std::string>& words) {
    struct Entry {
        icu::UnicodeString text;
        std::size_t length;
    };
    std::vector<Entry> entries;
    for (const auto& word : words) {
        icu::UnicodeString entry = IcuText::fromUtf8(word);
        const std::size_t length = IcuText::graphemeCount(entry);
        if (length >= 2) {
            entries.push_back({std::move(entry), length});
        }
    }
    // Longest first, so that "New York" is restored before "York" can claim part of it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.length > b.length; });

    icu::UnicodeString s = IcuText::fromUtf8(text);
    // Case-insensitive matching compares case folds, and restoring an entry leaves the folded text as it
    // was, so one folded copy tells which entries can occur at all; the others cost no search.
    const std::string folded = IcuText::toUtf8(icu::UnicodeString(s).foldCase());
    for (const auto& entry : entries) {
        if (folded.find(IcuText::toUtf8(icu::UnicodeString(entry.text).foldCase())) != std::string::npos) {
            restoreWholeWords(s, entry.text);
        }
    }
    return IcuText::toUtf8(s);
}

bool isPromptEcho(std::string_view text, const std::vector<std::string>& words) {
    TokenSet dictionaryTokens;
    for (const auto& word : words) {
        forEachToken(word, [&](const icu::UnicodeString& token) {
            dictionaryTokens.insert(token);
            return true;
        });
    }
    if (dictionaryTokens.empty()) {
        return false;
    }
    // Real speech usually shows a word outside the dictionary early, so the walk stops there.
    std::size_t count = 0;
    bool allKnown = true;
    forEachToken(text, [&](const icu::UnicodeString& token) {
        ++count;
        allKnown = dictionaryTokens.count(token) > 0;
        return allKnown;
    });
    return allKnown && count >= 3;
}

} // namespace quillvoce::PersonalDictionary
