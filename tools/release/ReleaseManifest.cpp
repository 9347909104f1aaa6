/*
 * Turns a release record into JSON, then wraps that JSON as base64url text in a second JSON object
 * beside a signature. The signature covers the encoded text rather than the JSON, so it can be
 * checked on the payload exactly as received, before decoding. Ordered JSON keeps the members in
 * the order written here.
 */
#include "ReleaseManifest.h"

#include "Base64Text.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace quillvoce::ReleaseManifest {

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::string recordJson(const ReleaseInfo& release) {
    nlohmann::ordered_json record{
        {"version", release.version}, {"build", release.build},   {"file", release.file},
        {"size", release.size},       {"sha256", release.sha256},
    };
    // Without notes the member is left out altogether, not written as null.
    if (release.notes) {
        record["notes"] = *release.notes;
    }
    try {
        // dump() is where the library checks the encoding: it throws a type_error on text that is
        // not UTF-8.
        return record.dump();
    } catch (const nlohmann::json::type_error&) {
        throw std::runtime_error("The version and the notes must be UTF-8 text.");
    }
}

std::string sign(std::string_view recordJson, const SigningKey& key) {
    const std::string payload = Base64Text::url(bytesOf(recordJson));
    const nlohmann::ordered_json envelope{
        {"payload", payload},
        {"signature", Base64Text::standard(key.sign(payload))},
    };
    return envelope.dump();
}

} // namespace quillvoce::ReleaseManifest
