/*
 * Works out per-user directories from environment variables, with the user database as the last
 * source for the home directory.
 */
#include "app/files/XdgPaths.h"

#include <QDir>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quillvoce::XdgPaths {

namespace {

std::optional<QString> absoluteFromEnvironment(const char* name) {
    const QString value = qEnvironmentVariable(name);
    // An empty or relative value is treated like an unset variable.
    if (value.isEmpty() || !QDir::isAbsolutePath(value)) {
        return std::nullopt;
    }
    return QDir::cleanPath(value);
}

QString homeFromUserDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no limit to suggest; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a return value of 0 with found still null, so both are
    // checked.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return QString::fromLocal8Bit(found->pw_dir);
    }
    return QStringLiteral("/");
}

QString underHome(const char* variable, const QString& fallback) {
    // With a home of / the joined text is //.config, which cleanPath turns into /.config.
    return absoluteFromEnvironment(variable).value_or(QDir::cleanPath(home() + fallback));
}

} // namespace

QString home() {
    if (auto value = absoluteFromEnvironment("HOME")) {
        return *value;
    }
    return homeFromUserDatabase();
}

QString configHome() {
    return underHome("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

QString dataHome() {
    return underHome("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

QString cacheHome() {
    return underHome("XDG_CACHE_HOME", QStringLiteral("/.cache"));
}

} // namespace quillvoce::XdgPaths
