#pragma once

#include "app/models/DigestAlgorithm.h"
#include "app/runtime/CancellationToken.h"
#include "app/runtime/Result.h"

#include <QString>
#include <cstddef>

// The streaming digest of a file, for files of hundreds of megabytes: never more than one chunk in memory.
// Blocking: run it on a worker thread.
namespace quillvoce::FileDigest {

// The chunk of model files.
inline constexpr std::size_t chunkSize = 1'048'576;

// The digest as lowercase hexadecimal text, reading `chunkBytes` (more than 0) at a time. Cancellation
// is checked before the first chunk and after each one, so it takes effect within one chunk. A read
// error is the platform's error, unchanged.
Result<QString> compute(DigestAlgorithm algorithm, const QString& path, const CancellationToken& token,
                        std::size_t chunkBytes = chunkSize);

} // namespace quillvoce::FileDigest
