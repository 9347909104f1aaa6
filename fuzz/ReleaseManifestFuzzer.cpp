// The release manifest, verified end to end with a key made for the run. The first byte picks what the
// rest is: a whole manifest as the web service might send it; a record that is signed here the way the
// release tool signs it, so that the input reaches past the signature check; or a payload text signed as
// it stands, so that its base64url decoding is reached too. A release is accepted exactly when the
// record satisfies the rules stated for it.
#include "Base64Text.h"
#include "FuzzCheck.h"
#include "ReleaseManifest.h"
#include "SigningKey.h"
#include "core/Base64URL.h"
#include "core/JsonMembers.h"
#include "core/ReleaseInfo.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <regex>

using namespace quillvoce;

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const SigningKey& testKey() {
    static const SigningKey key = SigningKey::generate();
    return key;
}

// The record's rules: five members of the right types, an optional text or null "notes", a package name,
// a lowercase SHA-256 digest and a positive size.
std::optional<ReleaseInfo> acceptable(std::string_view recordJson) {
    const auto members = JsonMembers::parse(bytesOf(recordJson));
    if (!members) {
        return std::nullopt;
    }
    const auto version = members->string("version");
    const auto build = members->integer("build");
    const auto file = members->string("file");
    const auto size = members->integer("size");
    const auto sha256 = members->string("sha256");
    const auto notes = members->string("notes");
    static const std::regex packageName(R"(Quillvoce-[A-Za-z0-9.-]+\.deb)");
    static const std::regex digest("[0-9a-f]{64}");
    if (!version || !build || !file || !size || !sha256 || *size <= 0 ||
        (members->contains("notes") && !members->isNull("notes") && !notes) ||
        !std::regex_match(file->begin(), file->end(), packageName) ||
        !std::regex_match(sha256->begin(), sha256->end(), digest)) {
        return std::nullopt;
    }
    return ReleaseInfo{std::string(*version), *build,
                       std::string(*file),    *size,
                       std::string(*sha256),  notes ? std::optional<std::string>(*notes) : std::nullopt};
}

// The payload as a JSON string: quotes, backslashes and control characters escaped, other bytes as they
// are (so that invalid UTF-8 makes an invalid manifest).
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::optional<ReleaseInfo> verified(std::string_view manifest) {
    return ReleaseInfo::verified(bytesOf(manifest), testKey().publicKey());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int mode = input.ConsumeIntegralInRange(0, 2);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    switch (mode) {
    case 0:
        // Without the private key a forged signature cannot hold.
        fuzz::require(!verified(rest), "an unsigned manifest is refused");
        break;
    case 1:
        fuzz::require(verified(ReleaseManifest::sign(rest, testKey())) == acceptable(rest),
                      "a signed record is accepted exactly when its rules hold");
        break;
    case 2: {
        const std::string manifest = R"({"payload":)" + quoted(rest) + R"(,"signature":")" +
                                     Base64Text::standard(testKey().sign(rest)) + R"("})";
        if (const auto release = verified(manifest)) {
            const auto record = Base64URL::decode(rest);
            fuzz::require(record && release == acceptable({reinterpret_cast<const char*>(record->data()),
                                                           record->size()}),
                          "a signed payload is its record");
        }
        break;
    }
    }
    return 0;
}
