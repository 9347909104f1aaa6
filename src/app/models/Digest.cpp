/*
 * Hashes bytes in pieces through an OpenSSL context: start() allocates and initialises it, add()
 * feeds it in call order, and finish() closes it and turns the raw result into text. The
 * unique_ptr owns the context, so a moved-from Digest holds null and must not be used again. An
 * OpenSSL call that does not return 1 becomes an Error through libraryError().
 */
#include "app/models/Digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace quillvoce {

namespace {

const EVP_MD* messageDigest(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::sha1 ? EVP_sha1() : EVP_sha256();
}

Error libraryError() {
    char text[256] = "the hashing library failed";
    if (const unsigned long code = ERR_get_error(); code != 0) {
        ERR_error_string_n(code, text, sizeof text);
    }
    // ERR_get_error takes only the oldest entry of this thread's queue. The rest is dropped, or a
    // later failure on the thread would report a stale reason.
    ERR_clear_error();
    return Error(ErrorDomain::system, 0, QString::fromUtf8(text));
}

QString lowercaseHex(const unsigned char* bytes, unsigned int length) {
    static constexpr char digits[] = "0123456789abcdef";
    QString text(static_cast<qsizetype>(length) * 2, Qt::Uninitialized);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xa7 at i = 1 puts 'a' at index 2 and '7' at index 3.
        text[2 * i] = QLatin1Char(digits[bytes[i] >> 4]);
        text[2 * i + 1] = QLatin1Char(digits[bytes[i] & 0x0f]);
    }
    return text;
}

} // namespace

void Digest::ContextFree::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Digest::Digest(std::unique_ptr<evp_md_ctx_st, ContextFree> context) : context_(std::move(context)) {}
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;
Digest::~Digest() = default;

Result<Digest> Digest::start(DigestAlgorithm algorithm) {
    std::unique_ptr<evp_md_ctx_st, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), messageDigest(algorithm), nullptr) != 1) {
        return libraryError();
    }
    return Digest(std::move(context));
}

Result<void> Digest::add(const void* bytes, std::size_t count) {
    if (EVP_DigestUpdate(context_.get(), bytes, count) != 1) {
        return libraryError();
    }
    return {};
}

Result<QString> Digest::finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) {
        return libraryError();
    }
    return lowercaseHex(digest, length);
}

} // namespace quillvoce
