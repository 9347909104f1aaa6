#pragma once

#include "app/models/DigestAlgorithm.h"
#include "core/RawValue.h"

#include <cstdint>
#include <string_view>

namespace quillvoce {

// The speech models this program knows, in catalogue order (smallest first). Each is a whisper.cpp ggml
// file from the public model repository, proven by its exact size and published digest.
enum class WhisperModel { base, small, turbo };

template <> struct RawValues<WhisperModel> {
    static constexpr std::array<std::pair<WhisperModel, std::string_view>, 3> table{{
        {WhisperModel::base, "base"},
        {WhisperModel::small, "small"},
        {WhisperModel::turbo, "turbo"},
    }};
};

std::string_view displayName(WhisperModel model);
std::string_view fileName(WhisperModel model);
// In bytes.
std::int64_t expectedSize(WhisperModel model);
std::string_view summary(WhisperModel model);
std::string_view memoryEstimate(WhisperModel model);
// Lowercase hexadecimal, of the algorithm below.
std::string_view expectedDigest(WhisperModel model);
DigestAlgorithm digestAlgorithm(WhisperModel model);

} // namespace quillvoce
