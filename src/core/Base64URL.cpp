/*
 * Translates the alphabet and pads, leaving the rejection of malformed text to Base64::decode.
 */
#include "Base64URL.h"

#include "Base64.h"

#include <new>
#include <string>

namespace quillvoce::Base64URL {

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) noexcept {
    std::string standard;
    try {
        // Padding adds at most three characters, so no push_back below can throw out of this
        // noexcept function.
        standard.reserve(text.size() + 3);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (char c : text) {
        standard.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
    }
    while (standard.size() % 4 != 0) {
        standard.push_back('=');
    }
    return Base64::decode(standard);
}

} // namespace quillvoce::Base64URL
