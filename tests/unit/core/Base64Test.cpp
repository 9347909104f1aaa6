#include "core/Base64.h"

#include "ManifestSigner.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quillvoce {
namespace {

using namespace std::literals;

std::optional<std::string> decodedText(std::string_view text) {
    const auto bytes = Base64::decode(text);
    return bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt;
}

struct DecodeCase {
    std::string_view text;
    std::string_view bytes;
};

TEST(Base64, DecodesCanonicalText) {
    const std::vector<DecodeCase> cases{
        {""sv, ""sv},
        {"Zg=="sv, "f"sv},
        {"Zm8="sv, "fo"sv},
        {"Zm9v"sv, "foo"sv},
        {"Zm9vYg=="sv, "foob"sv},
        {"Zm9vYmE="sv, "fooba"sv},
        {"Zm9vYmFy"sv, "foobar"sv},
        {"+/+/"sv, "\xfb\xff\xbf"sv},
        {"AAAA"sv, "\0\0\0"sv},
        {"w7xiZXI="sv, "\xc3\xbc"
                       "ber"sv},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodedText(c.text), std::string(c.bytes)) << c.text;
    }
}

// Bits below the last whole byte are dropped, not checked, as the common platform decoders do.
TEST(Base64, IgnoresUnusedBitsOfTheLastCharacter) {
    const std::vector<DecodeCase> cases{
        {"QR=="sv, "A"sv},
        {"Q/=="sv, "C"sv},
        {"Zm9="sv, "fo"sv},
        {"Zm/="sv, "fo"sv},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodedText(c.text), std::string(c.bytes)) << c.text;
    }
}

TEST(Base64, RejectsMalformedText) {
    const std::string_view cases[]{// Lengths that are not a multiple of four.
                                   "Z"sv, "Zg"sv, "Zg="sv, "Zm9vY"sv, "Zg==="sv,
                                   // Padding that is too long or not at the end.
                                   "Z==="sv, "===="sv, "Zm9v===="sv, "Zg==Zg=="sv, "Z=g="sv, "Zg=A"sv,
                                   "=Zm9"sv,
                                   // Characters outside the standard alphabet, white space included.
                                   "Zm 9"sv, "Zm\t9"sv, "Zm9\n"sv, "Zm9v\r\n=="sv, "Zm-_"sv, "Zm9."sv,
                                   "Zm\0v"sv, "Zm\xc3\xa9"sv, "Zm9v%3D="sv};
    for (std::string_view text : cases) {
        EXPECT_EQ(Base64::decode(text), std::nullopt) << text;
    }
}

// Agreement with an independent encoder over every length remainder and every byte value.
TEST(Base64, DecodesWhatOpenSslEncodes) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t length = 0; length <= 96; ++length) {
        std::vector<std::uint8_t> data(length);
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        EXPECT_EQ(Base64::decode(test::ManifestSigner::base64(data)), data) << length;
    }
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(Base64::decode(test::ManifestSigner::base64(all)), all);
}

} // namespace
} // namespace quillvoce
