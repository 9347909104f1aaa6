#pragma once

#include "core/RawValue.h"

#include <string_view>

namespace quillvoce {

// How the dictation key starts and stops a dictation.
enum class FnMode { hold, toggle };

template <> struct RawValues<FnMode> {
    static constexpr std::array<std::pair<FnMode, std::string_view>, 2> table{{
        {FnMode::hold, "hold"},
        {FnMode::toggle, "toggle"},
    }};
};

constexpr std::string_view displayName(FnMode mode) {
    return mode == FnMode::hold ? "Hold to talk" : "Press to start and stop";
}

} // namespace quillvoce
