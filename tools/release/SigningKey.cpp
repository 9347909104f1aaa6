/*
 * Wraps an OpenSSL Ed25519 key in an owning object that can be generated, read from PEM, written
 * as PEM and used to sign. The smart pointers free each OpenSSL object on every path, including
 * when an exception is thrown. OpenSSL's return codes are checked at each step and turned into
 * exceptions.
 */
#include "SigningKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>

namespace quillvoce {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

void SigningKey::Free::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

SigningKey SigningKey::generate() {
    // The caller owns the returned key; the constructor below hands it to key_, which frees it
    // through Free.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key == nullptr) {
        throw std::runtime_error("OpenSSL cannot make an Ed25519 key.");
    }
    return SigningKey(key);
}

SigningKey SigningKey::fromPem(std::string_view pem) {
    // The BIO reads the caller's bytes in place without copying them, so `pem` must stay valid
    // while it is used. The length is passed, so no closing NUL is needed.
    const Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (key == nullptr) {
        throw std::runtime_error("The key file does not hold a private key in PEM form.");
    }
    // Takes ownership before the type check, so the key is freed when that check throws. PEM can
    // hold other kinds, such as RSA, which parse well but cannot be used here.
    SigningKey signingKey(key);
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        throw std::runtime_error("The key file holds a private key that is not an Ed25519 key.");
    }
    return signingKey;
}

std::string SigningKey::pem() const {
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("OpenSSL cannot write the private key.");
    }
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied out before the BIO is
    // freed on return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::vector<std::uint8_t> SigningKey::publicKey() const {
    std::vector<std::uint8_t> key(32);
    // Goes in as the room available and comes back as the bytes written; any value other than 32
    // is refused.
    std::size_t length = key.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), key.data(), &length) != 1 || length != key.size()) {
        throw std::runtime_error("OpenSSL cannot read the public key.");
    }
    return key;
}

std::vector<std::uint8_t> SigningKey::sign(std::string_view text) const {
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    // The digest stays null because Ed25519 does its own hashing and OpenSSL refuses a separate
    // one. For the same reason the whole text is signed in one EVP_DigestSign call, not in pieces.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1 ||
        length != signature.size()) {
        throw std::runtime_error("OpenSSL cannot sign.");
    }
    return signature;
}

} // namespace quillvoce
