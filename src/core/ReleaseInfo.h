#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

    // Whether `name` is acceptable as `file`: "Quillvoce-", then one or more ASCII letters, digits, dots
    // or hyphens, then ".deb" (updates are Debian packages, which package installers and apt recognise by
    // that ending), and nothing else: no path separator, no white space, no line end.
    static bool isPackageFileName(std::string_view name) noexcept;
};

} // namespace quillvoce
