/*
 * Reads the command line, runs one of three commands and turns the outcome into an exit status: 0
 * for success, 1 for an exception and 2 for arguments that do not fit. Only signing takes named
 * options; they are first split from the plain arguments, then copied into a release description
 * and checked for completeness. Results go to standard output, while errors and the usage text go
 * to standard error.
 */
#include "ReleaseTool.h"

#include <charconv>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int failure = 1;
constexpr int usageError = 2;

const char* const usage =
    "Usage:\n"
    "  quillvoce-release new-key KEY_FILE\n"
    "      Makes a signing key pair. The private key goes to the new file KEY_FILE (readable by you\n"
    "      alone; keep it out of the repository). The public key is printed: it belongs in\n"
    "      src/app/updates/UpdateService.h as publicKeyText.\n"
    "  quillvoce-release public-key KEY_FILE\n"
    "      Prints the public key of KEY_FILE.\n"
    "  quillvoce-release sign --key KEY_FILE --version VERSION --build BUILD [--notes TEXT]\n"
    "                         [--file NAME] --out DIR PACKAGE.deb\n"
    "      Signs a release of the Debian package and lays out what the web service serves in DIR:\n"
    "      api/app/latest (the signed manifest) and downloads/NAME (the package; NAME is\n"
    "      Quillvoce-VERSION.deb unless given).\n";

std::optional<std::int64_t> integer(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be a number: "12a" stops at the "a" and is refused, as are a leading
    // space, a "+" and a value too large for 64 bits. A minus sign is accepted.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The options (--name value) and the plain arguments of a command line, from index `first` on.
bool split(int argc, char** argv, int first, std::map<std::string, std::string>& options,
           std::vector<std::string>& plain) {
    for (int i = first; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--")) {
            // An option at the very end has no value, and a repeated one would be ambiguous; both
            // make the command line invalid.
            if (i + 1 >= argc || options.contains(argument)) {
                return false;
            }
            // Takes the next argument whatever it looks like, so a value may itself begin with
            // "--": "--notes --file" stores "--file" as the notes. The increment keeps the loop
            // from reading the value again.
            options[argument] = argv[++i];
        } else {
            plain.push_back(argument);
        }
    }
    return true;
}

int sign(int argc, char** argv) {
    std::map<std::string, std::string> options;
    std::vector<std::string> plain;
    // Index 2 skips the program's name and the word "sign". Exactly one plain argument may remain,
    // the package; notes with spaces must be quoted, or their later words would count as packages.
    if (!split(argc, argv, 2, options, plain) || plain.size() != 1) {
        return usageError;
    }
    quillvoce::ReleaseTool::Release release;
    release.package = plain.front();
    // The map walks the options by name, not in the order typed, which does not matter as each
    // sets a field of its own.
    for (const auto& [name, value] : options) {
        if (name == "--key") {
            release.keyFile = value;
        } else if (name == "--version") {
            release.version = value;
        } else if (name == "--build") {
            const std::optional<std::int64_t> build = integer(value);
            if (!build) {
                std::cerr << "quillvoce-release: the build must be a whole number: " << value << "\n";
                return usageError;
            }
            release.build = *build;
        } else if (name == "--notes") {
            release.notes = value;
        } else if (name == "--file") {
            release.file = value;
        } else if (name == "--out") {
            release.outputDirectory = value;
        } else {
            // A misspelt option is refused rather than ignored, so it cannot silently drop, say,
            // the notes.
            return usageError;
        }
    }
    // The build is looked up among the options because 0 is both the field's default and a number
    // that can be given. For the texts, an empty value counts as missing.
    if (release.keyFile.empty() || release.version.empty() || !options.contains("--build") ||
        release.outputDirectory.empty()) {
        return usageError;
    }
    std::cout << quillvoce::ReleaseTool::sign(release);
    return 0;
}

int run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "new-key" && argc == 3) {
        const std::string key = quillvoce::ReleaseTool::newKey(argv[2]);
        // The explanation goes to standard error so that standard output holds the key alone and
        // can be piped or captured.
        std::cerr << "The private key is in " << argv[2]
                  << ". Keep it safe and out of the repository. The public key, for "
                     "src/app/updates/UpdateService.h (publicKeyText):\n";
        std::cout << key << "\n";
        return 0;
    }
    if (command == "public-key" && argc == 3) {
        std::cout << quillvoce::ReleaseTool::publicKey(argv[2]) << "\n";
        return 0;
    }
    if (command == "sign") {
        return sign(argc, argv);
    }
    // Reached by a missing or unknown command, and by a known one with the wrong number of
    // arguments.
    return usageError;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const int status = run(argc, argv);
        // The one place that prints the usage text, so the functions above only return the status.
        // An exception skips it: the command line was understood, but the work failed.
        if (status == usageError) {
            std::cerr << usage;
        }
        return status;
    } catch (const std::exception& error) {
        std::cerr << "quillvoce-release: " << error.what() << "\n";
        return failure;
    }
}
