/*
 * Gives each overlay side a lower-case string in a RawValues table and a capitalised one through
 * label.
 */
#pragma once

#include "RawValue.h"

#include <string_view>

namespace quillvoce {

enum class OverlaySide { left, right };

template <> struct RawValues<OverlaySide> {
    static constexpr std::array<std::pair<OverlaySide, std::string_view>, 2> table{{
        {OverlaySide::left, "left"},
        {OverlaySide::right, "right"},
    }};
};

// Any value but left reads "Right".
constexpr std::string_view label(OverlaySide side) {
    return side == OverlaySide::left ? "Left" : "Right";
}

} // namespace quillvoce
