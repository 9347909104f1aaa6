// Standard base64 and base64url: every text decodes as a plain decoder written from the rules says (or is
// refused where it refuses), and whatever OpenSSL encodes decodes back to the same bytes.
#include "Base64Text.h"
#include "FuzzCheck.h"
#include "core/Base64.h"
#include "core/Base64URL.h"

#include <optional>
#include <string>
#include <vector>

using namespace quillvoce;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Groups of four characters, each three bytes; "=" only as the last one or two characters of the text.
std::optional<Bytes> plainDecode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    Bytes bytes;
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        std::uint32_t bits = 0;
        int padding = 0;
        for (std::size_t i = group; i < group + 4; ++i) {
            const std::size_t value = alphabet.find(text[i]);
            if (text[i] == '=' && last && i >= group + 2) {
                ++padding;
            } else if (value == std::string_view::npos || padding > 0) {
                return std::nullopt;
            }
            bits = bits << 6 | (padding > 0 ? 0 : static_cast<std::uint32_t>(value));
        }
        for (int k = 0; k < 3 - padding; ++k) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> (16 - 8 * k)));
        }
    }
    return bytes;
}

std::optional<Bytes> plainDecodeURL(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    standard.append((4 - standard.size() % 4) % 4, '=');
    return plainDecode(standard);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::require(Base64::decode(text) == plainDecode(text), "base64 decodes as the plain decoder");

    fuzz::require(Base64URL::decode(text) == plainDecodeURL(text), "base64url decodes as the plain decoder");

    const Bytes bytes(data, data + size);
    fuzz::require(Base64::decode(Base64Text::standard(bytes)) == bytes, "standard base64 round trip");
    fuzz::require(Base64URL::decode(Base64Text::url(bytes)) == bytes, "base64url round trip");
    return 0;
}
