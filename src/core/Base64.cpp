/*
 * Decodes base64 by collecting six bits per character and emitting a byte whenever eight are
 * there. Padding is counted and cut off first, so an "=" anywhere else is refused like any other
 * foreign character. Empty text gives an empty vector, not none.
 */
#include "Base64.h"

#include <new>

namespace quillvoce::Base64 {

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) noexcept {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    if (padding > 2) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(0, text.size() - padding);

    std::vector<std::uint8_t> bytes;
    try {
        // Room for every byte is reserved here, so push_back never allocates and cannot throw out
        // of this noexcept function. Seven digits reserve 1 * 3 + 2 = 5 bytes, exactly what their
        // 42 bits yield.
        bytes.reserve(digits.size() / 4 * 3 + 2);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char c : digits) {
        const int value = sextet(c);
        if (value < 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> bitCount));
            // Keeps only the bits not yet emitted. For "QQ==" the two values of 16 make 1040;
            // shifted by 4 that is 65, and the four bits left over are dropped at the end.
            bits &= (1u << bitCount) - 1;
        }
    }
    return bytes;
}

} // namespace quillvoce::Base64
