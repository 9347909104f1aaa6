#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quillvoce::Ed25519 {

inline constexpr std::size_t publicKeySize = 32;
inline constexpr std::size_t signatureSize = 64;

// Whether signature is a valid Ed25519 signature (RFC 8032) by publicKey over the bytes of text.
// A key or signature of the wrong length is simply not valid.
bool isValid(std::span<const std::uint8_t> signature, std::string_view text,
             std::span<const std::uint8_t> publicKey) noexcept;

} // namespace quillvoce::Ed25519
