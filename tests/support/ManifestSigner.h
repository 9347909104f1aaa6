#pragma once

#include "Base64Text.h"
#include "ReleaseManifest.h"
#include "SigningKey.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillvoce::test {

// Signs release manifests the way the release tool does, with an Ed25519 key made for this run, and
// makes the malformed ones the tests need.
class ManifestSigner {
  public:
    const std::vector<std::uint8_t>& publicKey() const { return publicKey_; }

    std::vector<std::uint8_t> sign(std::string_view text) const { return key_.sign(text); }

    // A well-formed manifest of the record JSON: unpadded base64url payload, signed over that text.
    std::vector<std::uint8_t> manifest(std::string_view recordJson) const {
        return bytes(ReleaseManifest::sign(recordJson, key_));
    }

    // Payload and signature are put in as they are, so they must need no JSON escaping.
    static std::vector<std::uint8_t> envelope(std::string_view payload, std::string_view signature) {
        return bytes(R"({"payload":")" + std::string(payload) + R"(","signature":")" +
                     std::string(signature) + R"("})");
    }

    static std::string base64(std::span<const std::uint8_t> data) { return Base64Text::standard(data); }

    static std::string base64(std::string_view data) { return base64(bytes(data)); }

    static std::string base64url(std::string_view data, bool padded = false) {
        std::string text = Base64Text::url(bytes(data));
        if (padded) {
            text.append((4 - text.size() % 4) % 4, '=');
        }
        return text;
    }

    static std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

  private:
    SigningKey key_ = SigningKey::generate();
    std::vector<std::uint8_t> publicKey_ = key_.publicKey();
};

} // namespace quillvoce::test
