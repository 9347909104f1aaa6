/*
 * Keeps one desktop entry in the user's autostart folder and treats that file as the whole state:
 * whether the login item is on is read from disk at each call, not remembered. Enabling creates
 * the entry or rewrites it, and disabling removes it. One test of a line serves both the reading
 * and the rewriting, so what makes an entry count as off is exactly what enabling drops from it.
 * Failures come back as a sentence naming the path and the reason, and nullopt means success.
 */
#include "platform/linux/xdg/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillvoce::xdg {

namespace {

std::string failure(const char* verb, const QString& path, const QString& reason) {
    return QStringLiteral("The login item %1 could not be %2: %3.")
        .arg(path, QLatin1String(verb), reason)
        .toStdString();
}

// The switches by which the desktops turn an entry off without deleting it: the freedesktop one, and
// GNOME's and Cinnamon's, and MATE's.
bool isOffSwitch(const QByteArray& line) {
    // Splits at the first "=", so a value may hold more of them; a line with none, such as a group
    // header or a blank line, is no switch. Trimming also takes off the line end that readLine
    // leaves: "Hidden = true\n" gives the key "Hidden" and the value "true".
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) {
        return false;
    }
    const QByteArray key = line.left(equals).trimmed();
    const QByteArray value = line.mid(equals + 1).trimmed();
    return (key == "Hidden" && value == "true") ||
           ((key == "X-GNOME-Autostart-enabled" || key == "X-MATE-Autostart-enabled") && value == "false");
}

} // namespace

XdgAutostart::XdgAutostart(std::string program) : program_(std::move(program)) {}

std::string XdgAutostart::entryPath() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/autostart/quillvoce.desktop"))
        .toStdString();
}

std::string XdgAutostart::execArgument(const std::string& program) {
    // Inside double quotes the shell's special characters take a backslash; the key's own escapes then
    // double every backslash, and a field code's percent sign is doubled.
    const bool plain = program.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos;
    std::string quoted = plain ? std::string() : std::string("\"");
    // First pass, the quoting: /opt/$x is not plain and becomes "/opt/\$x", quotes included. The
    // second pass turns that into "/opt/\\$x". The order matters, since the backslashes added here
    // must be doubled too. A percent sign alone needs no quotes: /opt/50% comes out as /opt/50%%.
    for (const char c : program) {
        if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
    }
    if (!plain) {
        quoted += '"';
    }
    std::string escaped;
    for (const char c : quoted) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '%') {
            escaped += "%%";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool XdgAutostart::isEnabled() {
    QFile entry(QString::fromStdString(entryPath()));
    // An entry that is missing or cannot be read counts as disabled.
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    while (!entry.atEnd()) {
        if (isOffSwitch(entry.readLine())) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> XdgAutostart::enable() {
    const QString path = QString::fromStdString(entryPath());
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return failure("saved", path, QStringLiteral("its folder cannot be created"));
    }
    // An entry that is there, switched off in the desktop's settings, is switched on again with what else
    // the user set in it (a delay, say).
    QByteArray kept;
    // Lines are kept with their own line ends, so joining them gives back the entry less its
    // switches. If the file is missing or cannot be opened, nothing is kept and a new entry is
    // written below.
    if (QFile existing(path); existing.open(QIODevice::ReadOnly)) {
        while (!existing.atEnd()) {
            const QByteArray line = existing.readLine();
            if (!isOffSwitch(line)) {
                kept += line;
            }
        }
    }
    // QSaveFile writes to a temporary file and replaces the entry at commit, so a failed save
    // leaves the old one in place. A failed write also makes commit fail, which is why the results
    // of write are not checked.
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly)) {
        return failure("saved", path, entry.errorString());
    }
    if (!kept.isEmpty()) {
        entry.write(kept);
        return entry.commit() ? std::nullopt : std::optional(failure("saved", path, entry.errorString()));
    }
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Quillvoce\n"
                             "Comment=Dictation into any application\n"
                             "Exec=" +
                             execArgument(program_) +
                             "\n"
                             "Icon=quillvoce\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";
    entry.write(text.data(), static_cast<qint64>(text.size()));
    if (!entry.commit()) {
        return failure("saved", path, entry.errorString());
    }
    return std::nullopt;
}

std::optional<std::string> XdgAutostart::disable() {
    QFile entry(QString::fromStdString(entryPath()));
    // No file means the item is already disabled, which is a success; an error is returned for a
    // file that is there and cannot be removed.
    if (entry.exists() && !entry.remove()) {
        return failure("removed", entry.fileName(), entry.errorString());
    }
    return std::nullopt;
}

} // namespace quillvoce::xdg
