#pragma once

#include "SigningKey.h"
#include "core/ReleaseInfo.h"

#include <string>
#include <string_view>

// The signed release manifest the web service serves at "api/app/latest".
namespace quillvoce::ReleaseManifest {

// The record as one JSON object with the members "version", "build", "file", "size", "sha256" and, when
// present, "notes". Throws std::runtime_error when a text is not valid UTF-8.
std::string recordJson(const ReleaseInfo& release);

// {"payload": the record JSON in base64url without padding, "signature": the Ed25519 signature over the
// payload text in standard base64}: what ReleaseInfo::verified accepts with the key's public half.
std::string sign(std::string_view recordJson, const SigningKey& key);

} // namespace quillvoce::ReleaseManifest
