#pragma once

#include <cstdint>
#include <span>
#include <string>

// Base64 encoding (RFC 4648) by OpenSSL, independent of the core's own decoder.
namespace quillvoce::Base64Text {

// Standard alphabet ("+" and "/"), padded with "=".
std::string standard(std::span<const std::uint8_t> data);
// URL-safe alphabet ("-" and "_"), without padding.
std::string url(std::span<const std::uint8_t> data);

} // namespace quillvoce::Base64Text
