/*
 * Checks the decoding of URL-safe Base64 with and without padding, first against fixed pairs and
 * malformed text, then against text encoded by the signing helper. Both alphabets are accepted,
 * while white space and misplaced padding give no result at all.
 */
#include "core/Base64URL.h"

#include "ManifestSigner.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quillvoce {
namespace {

using namespace std::literals;

// Keeps a refusal apart from an empty result: "" decodes to an empty string, malformed text to
// nullopt.
std::optional<std::string> decodedText(std::string_view text) {
    const auto bytes = Base64URL::decode(text);
    return bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt;
}

TEST(Base64URL, DecodesWithOrWithoutPadding) {
    // In "-_-_" the characters stand for 62, 63, 62, 63, whose 24 bits regroup into the bytes fb
    // ff bf.
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {""sv, ""sv},
        {"Zg"sv, "f"sv},
        {"Zg="sv, "f"sv},
        {"Zg=="sv, "f"sv},
        {"Zm8"sv, "fo"sv},
        {"Zm8="sv, "fo"sv},
        {"Zm9v"sv, "foo"sv},
        {"Zm9vYmFy"sv, "foobar"sv},
        {"-_-_"sv, "\xfb\xff\xbf"sv},
        {"-_8"sv, "\xfb\xff"sv},
        {"w7xiZXI"sv, "\xc3\xbc"
                      "ber"sv},
        // Only "-" and "_" are translated; the standard characters pass through to the decoder.
        {"+/+/"sv, "\xfb\xff\xbf"sv},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(decodedText(text), std::string(bytes)) << text;
    }
}

TEST(Base64URL, RejectsMalformedText) {
    // The sv suffix keeps the length of the literal, so the entry with an embedded NUL reaches the
    // decoder as four characters instead of ending after "Zm".
    const std::string_view cases[]{// One character short of a byte can never be padded into shape.
                                   "Z"sv, "Zm9vY"sv,
                                   // Padding beyond repair or in the middle.
                                   "Z==="sv, "Zg==="sv, "Zg=A"sv, "Zg==Zg"sv, "="sv,
                                   // Characters outside both alphabets, white space included.
                                   " Zg"sv, "Zg\n"sv, "Zm 9v"sv, "Zm9v."sv, "Zg%3D"sv, "Z\xc3\xa9"sv,
                                   "Zm\0v"sv};
    for (std::string_view text : cases) {
        EXPECT_EQ(Base64URL::decode(text), std::nullopt) << text;
    }
}

TEST(Base64URL, DecodesWhatOpenSslEncodesPaddedOrNot) {
    // The fixed seed yields the same data on each run, so a failing length can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    // Lengths 0 to 96 cover each remainder modulo three, and with it texts that need no, one or
    // two padding characters.
    for (std::size_t length = 0; length <= 96; ++length) {
        std::string data(length, '\0');
        for (char& c : data) {
            c = static_cast<char>(byte(random));
        }
        // Where char is signed, bytes from 0x80 up are negative here; the conversion to uint8_t
        // wraps them back to the intended values.
        const std::vector<std::uint8_t> expected(data.begin(), data.end());
        for (bool padded : {false, true}) {
            EXPECT_EQ(Base64URL::decode(test::ManifestSigner::base64url(data, padded)), expected)
                << length << (padded ? " padded" : " unpadded");
        }
    }
}

} // namespace
} // namespace quillvoce
