/*
 * Selects the dictation records to keep and words their age and opening text. The functions share
 * no state. keptDictations filters by age, sorts, then trims by count; firstWords scans UTF-8 byte
 * by byte but counts characters.
 */
#include "RecentDictations.h"

#include <algorithm>

namespace quillvoce {

namespace {

constexpr std::size_t mostKept = 50;
constexpr std::int64_t longestKeptSeconds = 30 * 24 * 60 * 60;

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool isSpace(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
}

} // namespace

// A record exactly 30 days old stays, as does one dated after `now`; equal times keep their
// incoming order. Sorting must precede the trim, which drops the tail.
std::vector<DictationRecord> keptDictations(std::vector<DictationRecord> records, std::int64_t now) {
    std::erase_if(records, [now](const DictationRecord& r) { return now - r.time > longestKeptSeconds; });
    std::stable_sort(records.begin(), records.end(),
                     [](const DictationRecord& a, const DictationRecord& b) { return a.time > b.time; });
    if (records.size() > mostKept) {
        records.resize(mostKept);
    }
    return records;
}

// Division truncates, so 3599 seconds give "59 min ago"; a negative age reads "just now".
std::string howLongAgo(std::int64_t seconds) {
    if (seconds < 60) {
        return "just now";
    }
    if (seconds < 60 * 60) {
        return std::to_string(seconds / 60) + " min ago";
    }
    if (seconds < 24 * 60 * 60) {
        return std::to_string(seconds / (60 * 60)) + " h ago";
    }
    return std::to_string(seconds / (24 * 60 * 60)) + " d ago";
}

std::string firstWords(std::string_view text, std::size_t maxCharacters) {
    // Runs of white space, line breaks among them, read as one space.
    std::string line;
    std::size_t characters = 0;
    std::size_t lastWordEnd = 0;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        if (isSpace(byte)) {
            pendingSpace = !line.empty();
            continue;
        }
        const bool startsCharacter = !isContinuationByte(byte);
        // Continuation bytes cost nothing, so valid UTF-8 is not cut inside a character. With a
        // limit of 8, "hello big world" fills up at "hello bi"; the "g" then cuts it back to
        // "hello…".
        const std::size_t needed = startsCharacter ? 1 + (pendingSpace ? 1 : 0) : 0;
        if (characters + needed > maxCharacters) {
            // Cut after the last whole word; a single word longer than the line is cut where it must be.
            if (!pendingSpace && lastWordEnd > 0) {
                line.resize(lastWordEnd);
            }
            return line + "\u2026";
        }
        if (pendingSpace) {
            lastWordEnd = line.size();
            line += ' ';
            pendingSpace = false;
        }
        line += byte;
        characters += needed;
    }
    return line;
}

} // namespace quillvoce
