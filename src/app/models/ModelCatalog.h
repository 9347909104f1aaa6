#pragma once

#include "app/models/DigestAlgorithm.h"
#include "app/models/WhisperModel.h"
#include "app/runtime/CancellationToken.h"
#include "app/runtime/Result.h"

#include <QString>
#include <array>
#include <cstdint>

namespace quillvoce {

// What proves a file to be a given model: its exact size, then its digest.
struct ModelFileCheck {
    std::int64_t expectedSize = 0;
    DigestAlgorithm algorithm = DigestAlgorithm::sha256;
    // Lowercase hexadecimal; compared as text.
    QString expectedDigest;

    bool operator==(const ModelFileCheck&) const = default;
};

// The sizes and digests the model files are checked against. The program uses the standard catalogue;
// tests give models small generated files instead. Names and texts always come from WhisperModel.
class ModelCatalog {
  public:
    static ModelCatalog standard();

    // This catalogue with `model` proven by `check` instead.
    ModelCatalog replacing(WhisperModel model, ModelFileCheck check) const;

    const ModelFileCheck& check(WhisperModel model) const;

    // True only for a regular file (not a directory, not a symbolic link) of exactly the expected size.
    bool hasExpectedSize(WhisperModel model, const QString& path) const;

    // Passes when the file has the expected size and digest, else ModelStoreError::invalidDownload; a file
    // of the wrong size is rejected without being read. Read errors and cancellation come back unchanged.
    // Blocking: run it on a worker thread.
    Result<void> verify(WhisperModel model, const QString& path, const CancellationToken& token) const;

    // The same decision for a file whose digest was taken while it was written: passes when the file has
    // the expected size and `digest`, of exactly the bytes written to it, is the expected one; else
    // ModelStoreError::invalidDownload. Reads nothing but the file's size.
    Result<void> verifyWritten(WhisperModel model, const QString& path, const QString& digest) const;

  private:
    std::array<ModelFileCheck, 3> checks_;
};

} // namespace quillvoce
