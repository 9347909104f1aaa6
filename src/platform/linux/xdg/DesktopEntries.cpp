/*
 * Finds the installed application that a window belongs to, by comparing the window's names with
 * the desktop entries on disk. The first forWindow() call reads the entries of the user's and the
 * system's application directories into entries_, and later calls search that list, so files
 * installed afterwards are not seen. Directory order matters twice: it decides which of two
 * entries with the same id is kept, and which entry wins when several satisfy the same rule. Ids,
 * classes and program names are compared in lower case.
 */
#include "platform/linux/xdg/DesktopEntries.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace quillvoce::xdg {

namespace {

std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower() is undefined for negative values,
    // which bytes beyond ASCII can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The user's directory comes first, then the system's in the order listed, so that a user's entry
// replaces the system's in load(). Relative paths are ignored: a relative XDG_DATA_HOME falls back
// to HOME, and a relative item of XDG_DATA_DIRS is dropped.
std::vector<std::filesystem::path> applicationDirectories() {
    std::vector<std::filesystem::path> directories;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome == '/') {
        directories.emplace_back(std::filesystem::path(dataHome) / "applications");
    } else if (home != nullptr) {
        directories.emplace_back(std::filesystem::path(home) / ".local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dataDirs != nullptr && *dataDirs != '\0' ? dataDirs
                                                                    : "/usr/local/share:/usr/share");
    for (std::string directory; std::getline(list, directory, ':');) {
        if (!directory.empty() && directory.front() == '/') {
            directories.emplace_back(std::filesystem::path(directory) / "applications");
        }
    }
    return directories;
}

// The user's language as desktop entries spell their keys: "de_DE", then "de".
std::vector<std::string> languageKeys() {
    std::string locale;
    // The first variable that is set and not empty decides, even if it names the "C" locale, which
    // leaves no keys and so the plain Name.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    // Cuts off encoding and variant: "de_DE.UTF-8" becomes "de_DE", giving "Name[de_DE]" and
    // "Name[de]".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return {};
    }
    std::vector<std::string> keys{"Name[" + locale + "]"};
    if (const auto underscore = locale.find('_'); underscore != std::string::npos) {
        keys.push_back("Name[" + locale.substr(0, underscore) + "]");
    }
    return keys;
}

} // namespace

void DesktopEntries::load() {
    const std::vector<std::string> localizedKeys = languageKeys();
    std::set<std::string> seen; // an entry in an earlier directory hides one of the same id
    for (const auto& directory : applicationDirectories()) {
        // With an error code, a directory that is missing or cannot be opened gives an empty range
        // instead of an exception.
        std::error_code error;
        for (const auto& file : std::filesystem::directory_iterator(directory, error)) {
            // The extension is tested first, so other files do not claim an id. A desktop file
            // claims its id before it is read, and hides later ones even if it turns out to have
            // no name.
            if (file.path().extension() != ".desktop" || !seen.insert(file.path().stem().string()).second) {
                continue;
            }
            std::ifstream in(file.path());
            Parsed parsed{{file.path().stem().string(), {}}, {}, {}};
            std::string localizedName;
            bool inMainGroup = false;
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.front() == '[') {
                    // Other groups, such as "[Desktop Action new-window]", have Name and Exec keys
                    // of their own, which must not overwrite the application's.
                    inMainGroup = line == "[Desktop Entry]";
                    continue;
                }
                const auto equals = line.find('=');
                if (!inMainGroup || equals == std::string::npos) {
                    continue;
                }
                const std::string key = line.substr(0, equals);
                const std::string value = line.substr(equals + 1);
                if (key == "Name") {
                    parsed.entry.name = value;
                } else if (localizedName.empty() && std::find(localizedKeys.begin(), localizedKeys.end(),
                                                              key) != localizedKeys.end()) {
                    // Kept apart until the whole file is read, because the plain Name may come
                    // before or after it.
                    localizedName = value;
                } else if (key == "StartupWMClass") {
                    parsed.startupClass = lower(value);
                } else if (key == "Exec") {
                    // Only the command's file name is kept: "/usr/bin/Gimp %U" is cut to
                    // "/usr/bin/Gimp" and stored as "gimp".
                    const std::string command = value.substr(0, value.find(' '));
                    parsed.program = lower(std::filesystem::path(command).filename().string());
                }
            }
            if (!localizedName.empty()) {
                parsed.entry.name = localizedName;
            }
            if (!parsed.entry.name.empty()) {
                entries_.push_back(std::move(parsed));
            }
        }
    }
}

std::optional<DesktopEntries::Entry>
DesktopEntries::forWindow(const std::string& instance, const std::string& windowClass,
                          const std::optional<std::string>& applicationId) {
    // Concurrent first callers wait here until the one that runs load() has finished.
    std::call_once(loaded_, [this] { load(); });
    const std::string wantedInstance = lower(instance);
    const std::string wantedClass = lower(windowClass);
    const std::string wantedId = lower(applicationId.value_or(std::string()));
    // From the surest match to the loosest.
    const std::vector<std::function<bool(const Parsed&)>> rules{
        [&](const Parsed& p) { return !wantedId.empty() && lower(p.entry.id) == wantedId; },
        [&](const Parsed& p) {
            return !p.startupClass.empty() &&
                   (p.startupClass == wantedClass || p.startupClass == wantedInstance);
        },
        [&](const Parsed& p) {
            return lower(p.entry.id) == wantedClass || lower(p.entry.id) == wantedInstance;
        },
        [&](const Parsed& p) { return !wantedInstance.empty() && p.program == wantedInstance; },
    };
    // Each rule goes through all entries before the next is tried, so an id match at the end of
    // the list beats a program match at its start.
    for (const auto& rule : rules) {
        const auto found = std::find_if(entries_.begin(), entries_.end(), rule);
        if (found != entries_.end()) {
            return found->entry;
        }
    }
    return std::nullopt;
}

} // namespace quillvoce::xdg
