#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The commands of quillvoce-release. Each throws std::runtime_error (or a std::filesystem error) with a
// sentence for the maintainer when it cannot do its work, and then leaves nothing half-written.
namespace quillvoce::ReleaseTool {

// Makes a key pair: the private key goes to the new file `keyFile` (mode 0600, never over an existing
// file). Answers the public key in standard base64 (44 characters).
std::string newKey(const std::string& keyFile);

// The public key, in standard base64, of the private key in `keyFile`.
std::string publicKey(const std::string& keyFile);

struct Release {
    std::string keyFile;
    std::string version;
    std::int64_t build = 0;
    std::optional<std::string> notes;
    // The name the package is served under; "Quillvoce-" + version + ".deb" when none is given.
    std::optional<std::string> file;
    std::string package;
    std::string outputDirectory;
};

// Signs a manifest for the Debian package and lays out what the web service serves below
// `outputDirectory`: the package as "downloads/" + its name, then the manifest as "api/app/latest".
// The manifest is checked with the program's own verification first. Answers a summary for the
// maintainer.
std::string sign(const Release& release);

} // namespace quillvoce::ReleaseTool
