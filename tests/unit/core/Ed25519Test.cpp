/*
 * Checks Ed25519 signature verification against published vectors, altered copies of them and
 * freshly made signatures. The vectors are turned from hex into plain value objects, which the
 * tests copy and modify before asking for a verdict. Further tests cover a scalar outside its
 * canonical range and text that looks the same but differs in its bytes.
 */
#include "core/Ed25519.h"

#include "ManifestSigner.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillvoce {
namespace {

// Reads two digits per byte, so "af82" becomes 0xaf 0x82 and "" an empty vector. A lone last digit
// is ignored, and std::stoi throws if a pair does not start with a hex digit. Writing the bound as
// i + 1 avoids an unsigned underflow on empty text.
std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// Signature and key are vectors rather than fixed arrays so that tests can also present wrong
// lengths.
struct Inputs {
    std::vector<std::uint8_t> signature;
    std::string message;
    std::vector<std::uint8_t> publicKey;

    bool isValid() const { return Ed25519::isValid(signature, message, publicKey); }
};

// RFC 8032, section 7.1, TEST 1 to TEST 3. The messages are raw bytes; 0xaf 0x82 is not UTF-8.
std::vector<Inputs> rfc8032Vectors() {
    struct Hex {
        std::string_view publicKey, message, signature;
    };
    const Hex vectors[]{
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
         "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    };
    std::vector<Inputs> result;
    for (const auto& v : vectors) {
        const auto message = fromHex(v.message);
        result.push_back(
            {fromHex(v.signature), std::string(message.begin(), message.end()), fromHex(v.publicKey)});
    }
    return result;
}

TEST(Ed25519, AcceptsTheRfc8032Vectors) {
    for (const auto& v : rfc8032Vectors()) {
        EXPECT_TRUE(v.isValid()) << "message of " << v.message.size() << " bytes";
    }
}

TEST(Ed25519, RejectsAnyChangeToAVector) {
    const auto vectors = rfc8032Vectors();
    const auto otherKey = test::ManifestSigner().publicKey();
    // A signature is 64 bytes: R in bytes 0 to 31, then the scalar S in bytes 32 to 63, least
    // significant byte first. Byte 63 therefore holds the top bit of S.
    const std::vector<std::pair<std::string, std::function<void(Inputs&)>>> changes{
        {"flipped bit in R", [](Inputs& v) { v.signature[0] ^= 0x01; }},
        {"flipped bit in S", [](Inputs& v) { v.signature[32] ^= 0x01; }},
        {"flipped top bit of S", [](Inputs& v) { v.signature[63] ^= 0x80; }},
        {"byte appended to the message", [](Inputs& v) { v.message.push_back('\0'); }},
        {"message replaced", [](Inputs& v) { v.message = "r"; }},
        {"flipped bit in the key", [](Inputs& v) { v.publicKey[0] ^= 0x01; }},
        {"unrelated key", [&](Inputs& v) { v.publicKey = otherKey; }},
        {"key of 31 bytes", [](Inputs& v) { v.publicKey.pop_back(); }},
        {"key of 33 bytes", [](Inputs& v) { v.publicKey.push_back(0); }},
        {"empty key", [](Inputs& v) { v.publicKey.clear(); }},
        {"signature of 63 bytes", [](Inputs& v) { v.signature.pop_back(); }},
        {"signature of 65 bytes", [](Inputs& v) { v.signature.push_back(0); }},
        {"empty signature", [](Inputs& v) { v.signature.clear(); }},
    };
    for (const auto& [name, change] : changes) {
        for (std::size_t i = 0; i < vectors.size(); ++i) {
            // Each change starts from a fresh copy, so changes do not add up and the untouched
            // vector remains for the comparison below.
            Inputs v = vectors[i];
            change(v);
            // The second vector's message is the single byte 0x72, which is "r". Replacing it with
            // "r" leaves a valid signature, so expecting a refusal there would be wrong.
            if (v.message == vectors[i].message && v.signature == vectors[i].signature &&
                v.publicKey == vectors[i].publicKey) {
                continue; // the change happens to be no change for this vector
            }
            EXPECT_FALSE(v.isValid()) << name << ", vector " << i + 1;
        }
    }
}

// S + L is the same scalar modulo the group order; accepting it would make signatures malleable.
TEST(Ed25519, RejectsANonCanonicalScalar) {
    // The group order L, least significant byte first like S, so both can be added from index 0
    // upwards.
    const auto order = fromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    Inputs v = rfc8032Vectors()[0];
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        // Schoolbook addition byte by byte. The first step adds 0x5f and 0xed to get 0x14c: 0x4c
        // is stored and 1 is carried into the next byte.
        const unsigned sum = v.signature[32 + i] + order[i] + carry;
        v.signature[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    // A carry left over would mean that the sum did not fit in 32 bytes, and the stored scalar
    // would no longer be S + L.
    ASSERT_EQ(carry, 0u);
    EXPECT_FALSE(v.isValid());
}

TEST(Ed25519, VerifiesNonAsciiTextByItsUtf8Bytes) {
    const test::ManifestSigner signer;
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow, and "\x9fe" would be read as one escape.
    const std::string composed = "Gr\xc3\xbc\xc3\x9f"
                                 "e \xf0\x9f\x8e\xa4"; // "Grüße 🎤", ü as one code point
    const std::string decomposed = "Gru\xcc\x88\xc3\x9f"
                                   "e \xf0\x9f\x8e\xa4"; // the same, u + combining diaeresis
    const auto signature = signer.sign(composed);
    EXPECT_TRUE(Ed25519::isValid(signature, composed, signer.publicKey()));
    // Both strings display alike, but ü is c3 bc in one and 75 cc 88 in the other. Verification
    // works on bytes without Unicode normalisation, so the signature does not carry over.
    EXPECT_FALSE(Ed25519::isValid(signature, decomposed, signer.publicKey()));
    // Relies on a newly constructed signer having a different key from the first one.
    EXPECT_FALSE(Ed25519::isValid(signature, composed, test::ManifestSigner().publicKey()));
}

} // namespace
} // namespace quillvoce
