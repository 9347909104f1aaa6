/*
 * Holds one constant record per speech model and answers the lookup functions from it. Each public
 * function goes through `entry`, so a model's name, size, digest and algorithm come from the same
 * record. A further model needs a record and a case here, besides its enumerator and its raw value
 * in the header.
 */
#include "app/models/WhisperModel.h"

namespace quillvoce {

namespace {

// The text views point at string literals, so what the functions return stays valid for the whole
// run of the program.
struct Entry {
    std::string_view displayName;
    std::string_view fileName;
    std::int64_t expectedSize;
    std::string_view summary;
    std::string_view memoryEstimate;
    // Its length follows from `algorithm`: 64 hexadecimal digits for SHA-256, 40 for SHA-1. Change
    // the two together.
    std::string_view expectedDigest;
    DigestAlgorithm algorithm;
};

// The published files of the model repository.
constexpr Entry base{"Quillvoce XS",
                     "ggml-base.bin",
                     147'951'465,
                     "Fastest. Good for short, clear dictation.",
                     "0.4 GB",
                     "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe",
                     DigestAlgorithm::sha256};
// This record carries a SHA-1 digest, unlike the other two, so callers must ask for the algorithm
// instead of assuming one.
constexpr Entry small{"Quillvoce S",
                      "ggml-small.bin",
                      487'601'967,
                      "Fast. Fewer mistakes than XS.",
                      "0.8 GB",
                      "55356645c2b361a969dfd0ef2c5a50d530afd8d5",
                      DigestAlgorithm::sha1};
constexpr Entry turbo{"Quillvoce XL",
                      "ggml-large-v3-turbo-q5_0.bin",
                      574'041'195,
                      "Most accurate. Best for long or noisy dictation.",
                      "0.8 GB",
                      "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2",
                      DigestAlgorithm::sha256};

constexpr const Entry& entry(WhisperModel model) {
    switch (model) {
    case WhisperModel::base:
        return base;
    case WhisperModel::small:
        return small;
    case WhisperModel::turbo:
        return turbo;
    }
    // Reached only by a value outside the enumeration, which is then treated as `base`.
    return base;
}

} // namespace

std::string_view displayName(WhisperModel model) {
    return entry(model).displayName;
}
std::string_view fileName(WhisperModel model) {
    return entry(model).fileName;
}
std::int64_t expectedSize(WhisperModel model) {
    return entry(model).expectedSize;
}
std::string_view summary(WhisperModel model) {
    return entry(model).summary;
}
std::string_view memoryEstimate(WhisperModel model) {
    return entry(model).memoryEstimate;
}
std::string_view expectedDigest(WhisperModel model) {
    return entry(model).expectedDigest;
}
DigestAlgorithm digestAlgorithm(WhisperModel model) {
    return entry(model).algorithm;
}

} // namespace quillvoce
