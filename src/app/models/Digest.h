#pragma once

#include "app/models/DigestAlgorithm.h"
#include "app/runtime/Result.h"

#include <QString>
#include <cstddef>
#include <memory>

struct evp_md_ctx_st;

namespace quillvoce {

// A digest taken piece by piece, as the bytes come: from a file being read, or from a download being
// written. One thread at a time.
class Digest {
  public:
    // Errors: a failure inside the hashing library, which a policy such as FIPS mode can cause for SHA-1.
    static Result<Digest> start(DigestAlgorithm algorithm);

    Digest(Digest&&) noexcept;
    Digest& operator=(Digest&&) noexcept;
    ~Digest();

    // Errors: as for start().
    Result<void> add(const void* bytes, std::size_t count);
    // The digest of everything added, as lowercase hexadecimal text. Ends the digest: nothing may be added
    // afterwards.
    Result<QString> finish();

  private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };

    explicit Digest(std::unique_ptr<evp_md_ctx_st, ContextFree> context);

    std::unique_ptr<evp_md_ctx_st, ContextFree> context_;
};

} // namespace quillvoce
