#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace quillvoce {

// An Ed25519 key pair that signs release manifests. Failures throw std::runtime_error with a sentence
// for the maintainer.
class SigningKey {
  public:
    static SigningKey generate();
    // From a PKCS#8 PEM private key, as pem() writes it (and `openssl genpkey -algorithm ed25519` does).
    static SigningKey fromPem(std::string_view pem);

    // The private key as PKCS#8 PEM, unencrypted: keep it where only its owner can read it.
    std::string pem() const;
    // The 32 bytes of the public key.
    std::vector<std::uint8_t> publicKey() const;
    // The 64-byte Ed25519 signature over the bytes of `text`.
    std::vector<std::uint8_t> sign(std::string_view text) const;

  private:
    struct Free {
        void operator()(EVP_PKEY* key) const;
    };
    explicit SigningKey(EVP_PKEY* key) : key_(key) {}

    std::unique_ptr<EVP_PKEY, Free> key_;
};

} // namespace quillvoce
