#pragma once

namespace quillvoce {

// The hash a model file is proven by: the published digest of each model uses one of these.
enum class DigestAlgorithm { sha256, sha1 };

} // namespace quillvoce
