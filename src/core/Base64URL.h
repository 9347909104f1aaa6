#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillvoce::Base64URL {

// Base64url with optional padding: "-" and "_" stand for "+" and "/", missing "=" are supplied, and the
// result is then held to the strict rules of Base64::decode.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text) noexcept;

} // namespace quillvoce::Base64URL
