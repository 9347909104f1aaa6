#include "Ed25519.h"

#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace quillvoce::Ed25519 {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool verify(std::span<const std::uint8_t> signature, std::string_view text,
            std::span<const std::uint8_t> publicKey) {
    const std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    if (!key) {
        return false;
    }
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 hashes internally, so no digest is named.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

} // namespace

bool isValid(std::span<const std::uint8_t> signature, std::string_view text,
             std::span<const std::uint8_t> publicKey) noexcept {
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize) {
        return false;
    }
    // Whatever a rejection leaves in this thread's OpenSSL error queue is dropped, so that other OpenSSL
    // users (the TLS layer among them) do not mistake it for their own failure.
    ERR_set_mark();
    const bool valid = verify(signature, text, publicKey);
    ERR_pop_to_mark();
    return valid;
}

} // namespace quillvoce::Ed25519
