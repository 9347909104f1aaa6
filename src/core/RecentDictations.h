#pragma once

#include "RawValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillvoce {

// Where a kept transcript went.
enum class DictationOutcome { inserted, pasted, notPasted };

template <> struct RawValues<DictationOutcome> {
    static constexpr std::array<std::pair<DictationOutcome, std::string_view>, 3> table{{
        {DictationOutcome::inserted, "inserted"},
        {DictationOutcome::pasted, "pasted"},
        {DictationOutcome::notPasted, "notPasted"},
    }};
};

// One transcript kept for the user to copy or paste again. `time` in seconds since the epoch; `app` is
// empty where the text reached no application.
struct DictationRecord {
    std::string text;
    std::int64_t time = 0;
    std::string app;
    DictationOutcome outcome = DictationOutcome::notPasted;
    bool operator==(const DictationRecord&) const = default;
};

// What is kept of `records` at `now`: newest first, none older than 30 days, at most the 50 newest.
std::vector<DictationRecord> keptDictations(std::vector<DictationRecord> records, std::int64_t now);

// How long ago `seconds` were, as a menu line says it: "just now", "5 min ago", "3 h ago", "2 d ago".
std::string howLongAgo(std::int64_t seconds);

// The start of `text` on one line: at most `maxCharacters` characters, cut after a whole word and followed
// by "…" where the text goes on.
std::string firstWords(std::string_view text, std::size_t maxCharacters);

} // namespace quillvoce
