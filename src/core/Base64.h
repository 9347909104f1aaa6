#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillvoce::Base64 {

// Strict standard base64 (RFC 4648, "+" and "/"): the length must be a multiple of 4, padding is one or
// two "=" at the very end only, and any other character (white space included) gives none. Unused bits
// of the last character are ignored, as common decoders do, so "QR==" decodes like "QQ==".
std::optional<std::vector<std::uint8_t>> decode(std::string_view text) noexcept;

} // namespace quillvoce::Base64
