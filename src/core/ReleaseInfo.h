#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillvoce {

// A release announced by the web service. Built from untrusted bytes only through verified().
struct ReleaseInfo {
    std::string version;
    std::int64_t build = 0;
    std::string file;
    std::int64_t size = 0;
    std::string sha256;
    std::optional<std::string> notes;

    bool operator==(const ReleaseInfo&) const = default;

    // The release described by a manifest {"payload": base64url record JSON, "signature": standard base64
    // Ed25519 signature over the payload text} when the signature holds for publicKey and the record is
    // acceptable; none otherwise, without saying why.
    static std::optional<ReleaseInfo> verified(std::span<const std::uint8_t> manifest,
                                               std::span<const std::uint8_t> publicKey) noexcept;
};

} // namespace quillvoce
