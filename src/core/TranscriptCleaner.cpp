#include "TranscriptCleaner.h"

#include "IcuText.h"

namespace quillvoce::TranscriptCleaner {

namespace {

// Every match ends with the closing delimiter, so nothing after its last occurrence can take part.
// Leaving that tail out keeps a long run of unmatched openers from being rescanned to the end once per
// opener, which would make the step quadratic.
void replaceDelimited(icu::UnicodeString& text, const icu::RegexPattern* pattern, char16_t closing) {
    const std::int32_t end = text.lastIndexOf(closing) + 1;
    if (end == 0) {
        return;
    }
    icu::UnicodeString head(text, 0, end);
    IcuText::replaceAll(head, pattern, u" ");
    text.replace(0, end, head);
}

icu::UnicodeString trimmed(const icu::UnicodeString& text) {
    std::int32_t start = 0;
    std::int32_t end = text.length();
    while (start < end && IcuText::isWhiteSpace(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start && IcuText::isWhiteSpace(text.char32At(end - 1))) {
        end = text.moveIndex32(end, -1);
    }
    return icu::UnicodeString(text, start, end - start);
}

} // namespace

std::string clean(std::string_view text) {
    static const auto bracketed = IcuText::compile(uR"(\[[^\]]*\])");
    static const auto starred = IcuText::compile(uR"(\*[^*]*\*)");
    static const auto musicNotes = IcuText::compile(u"\u266A+");
    static const auto spaceBeforePunctuation = IcuText::compile(uR"( ([,.;:!?]))");

    icu::UnicodeString s = IcuText::fromUtf8(text);
    replaceDelimited(s, bracketed.get(), u']');
    replaceDelimited(s, starred.get(), u'*');
    IcuText::replaceAll(s, musicNotes.get(), u" ");
    IcuText::collapseWhiteSpace(s);
    IcuText::replaceAll(s, spaceBeforePunctuation.get(), u"$1");
    return IcuText::toUtf8(trimmed(s));
}

} // namespace quillvoce::TranscriptCleaner
