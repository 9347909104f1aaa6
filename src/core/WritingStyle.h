#pragma once

#include "RawValue.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillvoce {

// How formal the pasted text looks: as recognised, casual (fewer commas, no final full stop), or very
// casual (no capitals, no punctuation).
enum class WritingStyle { formal, casual, veryCasual };

template <> struct RawValues<WritingStyle> {
    static constexpr std::array<std::pair<WritingStyle, std::string_view>, 3> table{{
        {WritingStyle::formal, "formal"},
        {WritingStyle::casual, "casual"},
        {WritingStyle::veryCasual, "veryCasual"},
    }};
};

std::string_view label(WritingStyle style);
std::string_view summary(WritingStyle style);
// The style applied to a fixed sample sentence, for the settings window.
std::string example(WritingStyle style);

// The styled text. `words` are the personal dictionary's entries, whose spelling the very casual style
// restores after lower-casing.
std::string apply(WritingStyle style, std::string_view text, const std::vector<std::string>& words);

} // namespace quillvoce
