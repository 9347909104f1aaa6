#pragma once

#include <cstdint>
#include <memory>
#include <openssl/evp.h>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillvoce::test {

// Signs release manifests the way the web service does, with an Ed25519 key made for this run.
class ManifestSigner {
  public:
    ManifestSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
        std::size_t length = 32;
        publicKey_.resize(length);
        if (!key_ || EVP_PKEY_get_raw_public_key(key_.get(), publicKey_.data(), &length) != 1 ||
            length != 32) {
            throw std::runtime_error("cannot make an Ed25519 key");
        }
    }

    const std::vector<std::uint8_t>& publicKey() const { return publicKey_; }

    std::vector<std::uint8_t> sign(std::string_view text) const {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                              &EVP_MD_CTX_free);
        std::vector<std::uint8_t> signature(64);
        std::size_t length = signature.size();
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(context.get(), signature.data(), &length,
                           reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1) {
            throw std::runtime_error("cannot sign");
        }
        return signature;
    }

    // A well-formed manifest of the record JSON: unpadded base64url payload, signed over that text.
    std::vector<std::uint8_t> manifest(std::string_view recordJson) const {
        const std::string payload = base64url(recordJson);
        return envelope(payload, base64(sign(payload)));
    }

    // Payload and signature are put in as they are, so they must need no JSON escaping.
    static std::vector<std::uint8_t> envelope(std::string_view payload, std::string_view signature) {
        return bytes(R"({"payload":")" + std::string(payload) + R"(","signature":")" +
                     std::string(signature) + R"("})");
    }

    static std::string base64(std::span<const std::uint8_t> data) {
        std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
        const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(),
                                           static_cast<int>(data.size()));
        text.resize(static_cast<std::size_t>(length));
        return text;
    }

    static std::string base64(std::string_view data) { return base64(bytes(data)); }

    static std::string base64url(std::string_view data, bool padded = false) {
        std::string text = base64(data);
        for (char& c : text) {
            c = c == '+' ? '-' : c == '/' ? '_' : c;
        }
        if (!padded) {
            text.erase(text.find_last_not_of('=') + 1);
        }
        return text;
    }

    static std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

  private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
    std::vector<std::uint8_t> publicKey_;
};

} // namespace quillvoce::test
