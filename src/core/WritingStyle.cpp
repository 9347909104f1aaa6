#include "WritingStyle.h"

#include "IcuText.h"
#include "PersonalDictionary.h"

namespace quillvoce {

namespace {

std::string commonEnding(icu::UnicodeString text) {
    IcuText::collapseWhiteSpace(text);
    std::string out = IcuText::toUtf8(text);
    const auto first = out.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return out.substr(first, out.find_last_not_of(" \t") - first + 1);
}

std::string casual(std::string_view text) {
    static const auto commaBeforeBreak = IcuText::compile(uR"(,(?=\s|$))");
    // The look-behind keeps the dots of a final ellipsis.
    static const auto finalFullStop = IcuText::compile(uR"((?<!\.)\.\s*$)");

    icu::UnicodeString s = IcuText::fromUtf8(text);
    IcuText::replaceAll(s, commaBeforeBreak.get(), {});
    IcuText::replaceAll(s, finalFullStop.get(), {});
    return commonEnding(std::move(s));
}

std::string veryCasual(std::string_view text, const std::vector<std::string>& words) {
    static const auto invertedMarks = IcuText::compile(u"[\u00BF\u00A1]");
    // A run of punctuation before white space or the end. The look-behind lets a match begin only where a
    // run begins: the same matches, but a long run followed by a letter is not retried from every one of
    // its characters.
    static const auto punctuationBeforeBreak =
        IcuText::compile(uR"((?<![.,;:!?\u2026])[.,;:!?\u2026]+(?=\s|$))");

    icu::UnicodeString s = IcuText::fromUtf8(text);
    IcuText::replaceAll(s, invertedMarks.get(), {});
    IcuText::replaceAll(s, punctuationBeforeBreak.get(), {});
    const std::string cased = PersonalDictionary::applyCasing(IcuText::toUtf8(IcuText::lowercased(s)), words);
    return commonEnding(IcuText::fromUtf8(cased));
}

} // namespace

std::string_view label(WritingStyle style) {
    switch (style) {
    case WritingStyle::formal:
        return "Formal";
    case WritingStyle::casual:
        return "Casual";
    case WritingStyle::veryCasual:
        return "Very casual";
    }
    return {};
}

std::string_view summary(WritingStyle style) {
    switch (style) {
    case WritingStyle::formal:
        return "Capitals and full punctuation.";
    case WritingStyle::casual:
        return "Capitals, fewer commas, no full stop at the end.";
    case WritingStyle::veryCasual:
        return "No capitals and no punctuation.";
    }
    return {};
}

std::string example(WritingStyle style) {
    return apply(style, "Hey, are you free for lunch tomorrow? Let's meet at 12:30, if that works for you.",
                 {});
}

std::string apply(WritingStyle style, std::string_view text, const std::vector<std::string>& words) {
    switch (style) {
    case WritingStyle::formal:
        return std::string(text);
    case WritingStyle::casual:
        return casual(text);
    case WritingStyle::veryCasual:
        return veryCasual(text, words);
    }
    return std::string(text);
}

} // namespace quillvoce
