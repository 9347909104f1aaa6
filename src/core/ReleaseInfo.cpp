/*
 * Turns a signed manifest into a ReleaseInfo, or into nothing if one step fails. verified() wraps
 * verify(), which parses the outer JSON, checks the signature over the payload text, and only then
 * decodes and parses the payload. record() collects the typed fields from that inner JSON, and
 * verify() checks the file name, digest and size last.
 */
#include "ReleaseInfo.h"

#include "Base64.h"
#include "Base64URL.h"
#include "Ed25519.h"
#include "JsonMembers.h"

#include <string_view>

namespace quillvoce {

namespace {

// Spelled out as ranges so that the answer does not depend on the locale, as std::isalnum would.
bool isAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Exactly 64 lowercase hexadecimal digits.
bool isSha256Digest(std::string_view digest) {
    if (digest.size() != 64) {
        return false;
    }
    for (char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// A missing required field rejects the whole record. Notes may be absent or null, but notes of
// another type reject it too.
std::optional<ReleaseInfo> record(const JsonMembers& members) {
    const auto version = members.string("version");
    const auto build = members.integer("build");
    const auto file = members.string("file");
    const auto size = members.integer("size");
    const auto sha256 = members.string("sha256");
    if (!version || !build || !file || !size || !sha256) {
        return std::nullopt;
    }
    std::optional<std::string> notes;
    if (members.contains("notes") && !members.isNull("notes")) {
        const auto text = members.string("notes");
        if (!text) {
            return std::nullopt;
        }
        notes = std::string(*text);
    }
    return ReleaseInfo{std::string(*version), *build, std::string(*file), *size, std::string(*sha256), notes};
}

std::optional<ReleaseInfo> verify(std::span<const std::uint8_t> manifest,
                                  std::span<const std::uint8_t> publicKey) {
    const auto envelope = JsonMembers::parse(manifest);
    if (!envelope) {
        return std::nullopt;
    }
    const auto payload = envelope->string("payload");
    const auto signatureText = envelope->string("signature");
    if (!payload || !signatureText) {
        return std::nullopt;
    }
    const auto signature = Base64::decode(*signatureText);
    // The signature covers the payload text as sent, so nothing of it is decoded before this holds.
    if (!signature || !Ed25519::isValid(*signature, *payload, publicKey)) {
        return std::nullopt;
    }
    const auto json = Base64URL::decode(*payload);
    if (!json) {
        return std::nullopt;
    }
    const auto members = JsonMembers::parse(*json);
    if (!members) {
        return std::nullopt;
    }
    auto info = record(*members);
    // The signature says nothing about the form of the values, so they are checked even when it
    // holds.
    if (!info || !ReleaseInfo::isPackageFileName(info->file) || !isSha256Digest(info->sha256) || info->size <= 0) {
        return std::nullopt;
    }
    return info;
}

} // namespace

bool ReleaseInfo::isPackageFileName(std::string_view name) noexcept {
    constexpr std::string_view prefix = "Quillvoce-";
    constexpr std::string_view suffix = ".deb";
    // The `<=` demands at least one character between prefix and suffix, so the shortest accepted
    // name has 15, and it keeps the length computed below from wrapping around.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    for (char c : name.substr(prefix.size(), name.size() - prefix.size() - suffix.size())) {
        if (!isAsciiAlphanumeric(c) && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

std::optional<ReleaseInfo> ReleaseInfo::verified(std::span<const std::uint8_t> manifest,
                                                 std::span<const std::uint8_t> publicKey) noexcept {
    // An exception leaving a noexcept function would end the program, so one thrown while parsing
    // or allocating becomes no release.
    try {
        return verify(manifest, publicKey);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace quillvoce
