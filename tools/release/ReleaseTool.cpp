/*
 * Creates signing keys and prepares a signed release directory. Signing loads the key, checks the
 * served name and the package, builds a record from the package's size and digest, signs it and
 * reads the manifest back before it touches the output directory. Only then are the package and
 * the manifest put in place, in that order. Private keys go through helpers that refuse existing
 * files, and failures are reported as exceptions.
 */
#include "ReleaseTool.h"

#include "Base64Text.h"
#include "ReleaseManifest.h"
#include "SigningKey.h"
#include "app/models/FileDigest.h"
#include "core/ReleaseInfo.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace quillvoce::ReleaseTool {

namespace fs = std::filesystem;

namespace {

// Reads errno, so call it straight after the failed operation, before anything else can change the
// value.
std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno) + ".");
}

std::string readKeyFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw systemError("Cannot read " + path);
    }
    // A key file is a few hundred bytes; anything much longer is not one.
    std::string contents(4096, '\0');
    // Reaching the end before 4096 bytes is the normal case, so the stream state is not tested.
    // gcount() gives the real length, and an empty file gives empty text that SigningKey::fromPem
    // rejects.
    in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    contents.resize(static_cast<std::size_t>(in.gcount()));
    return contents;
}

// Writes a new file that only its owner can read; an existing file stays untouched.
void writeNewPrivateFile(const std::string& path, const std::string& contents) {
    // O_EXCL makes the existence check and the creation one step, so no other process can slip a
    // file in between. The mode is given at creation, so the key is at no time readable by others.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            throw std::runtime_error(path + " exists already; a key file is never overwritten.");
        }
        throw systemError("Cannot create " + path);
    }
    // fsync makes success mean that the key has reached the disk, not just the system's cache: a
    // lost private key cannot be made again from its public half.
    const bool written =
        ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
        ::fsync(fd) == 0;
    // close and unlink may change errno, so the cause of the failure is kept for the message.
    const int writeErrno = errno;
    ::close(fd);
    // The file was created by this call, so removing it cannot destroy an older key, and a new
    // attempt won't meet a leftover file.
    if (!written) {
        ::unlink(path.c_str());
        errno = writeErrno;
        throw systemError("Cannot write " + path);
    }
}

// A Debian package is an ar archive whose first member is "debian-binary".
void requireDebianPackage(const std::string& path) {
    // A missing path ends here as well as a directory.
    if (!fs::is_regular_file(path)) {
        throw std::runtime_error(path + " is not a file.");
    }
    std::ifstream in(path, std::ios::binary);
    // 21 bytes: 8 for the archive mark "!<arch>\n" and 13 for the first member's name. A shorter
    // file fails the read and is refused too.
    std::string start(21, '\0');
    if (!in.read(start.data(), static_cast<std::streamsize>(start.size())) ||
        start != std::string_view("!<arch>\ndebian-binary")) {
        throw std::runtime_error(path + " is not a Debian package.");
    }
}

std::string packageSha256(const std::string& path) {
    const Result<QString> digest =
        FileDigest::compute(DigestAlgorithm::sha256, QFile::decodeName(path.c_str()), {});
    if (!digest.hasValue()) {
        throw std::runtime_error("Cannot read " + path + ": " + digest.error().description.toStdString() +
                                 ".");
    }
    return digest.value().toStdString();
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Replaces `path` with `contents` so that a server never serves half of it.
void replaceFile(const fs::path& path, const std::string& contents) {
    // The temporary file lies beside its target, hence on the same file system, where a rename
    // swaps the name in one step. The inner block closes the stream before that rename.
    const fs::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(contents.data(), static_cast<std::streamsize>(contents.size())) || !out.flush()) {
            throw systemError("Cannot write " + temporary.string());
        }
    }
    fs::rename(temporary, path);
}

} // namespace

std::string newKey(const std::string& keyFile) {
    const SigningKey key = SigningKey::generate();
    // The public key is returned only once the private key is stored, so nobody can publish a key
    // whose private half was lost.
    writeNewPrivateFile(keyFile, key.pem());
    return Base64Text::standard(key.publicKey());
}

std::string publicKey(const std::string& keyFile) {
    return Base64Text::standard(SigningKey::fromPem(readKeyFile(keyFile)).publicKey());
}

std::string sign(const Release& release) {
    const SigningKey key = SigningKey::fromPem(readKeyFile(release.keyFile));
    // Version "1.2.0" gives "Quillvoce-1.2.0.deb". The check below covers this default too, so a
    // version with a space, for instance, needs a name of its own.
    const std::string file = release.file.value_or("Quillvoce-" + release.version + ".deb");
    if (!ReleaseInfo::isPackageFileName(file)) {
        throw std::runtime_error("\"" + file +
                                 "\" cannot be the package's name: it must be \"Quillvoce-\", then letters, "
                                 "digits, dots or hyphens, then \".deb\" (choose one with --file).");
    }
    requireDebianPackage(release.package);

    // Size and digest come from the source package, which must stay unchanged until it is copied
    // below.
    const ReleaseInfo record{release.version,
                             release.build,
                             file,
                             static_cast<std::int64_t>(fs::file_size(release.package)),
                             packageSha256(release.package),
                             release.notes};
    const std::string manifest = ReleaseManifest::sign(ReleaseManifest::recordJson(record), key);
    // Comparing with the record catches more than a bad signature: a manifest whose fields read
    // back differently is refused as well.
    if (ReleaseInfo::verified(bytesOf(manifest), key.publicKey()) != record) {
        throw std::runtime_error("The signed manifest does not verify; nothing was written.");
    }

    const fs::path root(release.outputDirectory);
    // Directories that exist already are accepted, so a later release can go into the same output
    // directory.
    fs::create_directories(root / "downloads");
    fs::create_directories(root / "api" / "app");
    // The package first: the manifest must never announce a package that is not there yet.
    fs::copy_file(release.package, root / "downloads" / file, fs::copy_options::overwrite_existing);
    replaceFile(root / "api" / "app" / "latest", manifest);

    std::ostringstream summary;
    summary << "Signed Quillvoce " << record.version << " (build " << record.build << "): " << record.file
            << ", " << record.size << " bytes, SHA-256 " << record.sha256 << ".\n"
            << "Serve " << root.string() << " as the web service's base address: it holds api/app/latest and "
            << "downloads/" << record.file << ".\n";
    return summary.str();
}

} // namespace quillvoce::ReleaseTool
