#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillvoce::JsonNumber {

// The value of a JSON number lexeme when it is exactly an integer that fits a signed 64-bit integer
// ("42", "-7", "42.0", "4.2e1", "-0"), worked out on the decimal digits so that no rounding through
// floating point can let a non-integer or out-of-range number pass; none for anything else
// ("1.5", "1e400", "9223372036854775808", "1e-400", text that is not a number).
std::optional<std::int64_t> exactInteger(std::string_view lexeme) noexcept;

} // namespace quillvoce::JsonNumber
