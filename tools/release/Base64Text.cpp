/*
 * Encodes bytes with OpenSSL's padded base64 and derives the URL-safe form from that result by
 * swapping two characters and cutting the padding.
 */
#include "Base64Text.h"

#include <openssl/evp.h>

namespace quillvoce::Base64Text {

std::string standard(std::span<const std::uint8_t> data) {
    // Four characters for each begun group of three bytes, plus the NUL that EVP_EncodeBlock
    // writes: 32 bytes need 44 + 1. The resize below drops the NUL.
    std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(),
                                       static_cast<int>(data.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string url(std::span<const std::uint8_t> data) {
    std::string text = standard(data);
    for (char& c : text) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    // Padding stands only at the end. For empty text, npos + 1 wraps to 0, so nothing is left to
    // erase.
    text.erase(text.find_last_not_of('=') + 1);
    return text;
}

} // namespace quillvoce::Base64Text
