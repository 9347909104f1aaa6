/*
 * Opens a desktop settings page by walking an ordered list of programs and starting the first one
 * installed, each with its own argument for that page.
 */
#include "ui/setup/DesktopSettings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <utility>
#include <vector>

namespace quillvoce::DesktopSettings {

namespace {

// The programs that show the page, the desktop's own first.
std::vector<std::pair<QString, QStringList>> candidates(Page page) {
    const QString gnome = QStringLiteral("gnome-control-center");
    const QString plasma = QStringLiteral("systemsettings");
    switch (page) {
    case Page::sound:
        return {{gnome, {QStringLiteral("sound")}},
                {plasma, {QStringLiteral("kcm_pulseaudio")}},
                {QStringLiteral("pavucontrol"), {QStringLiteral("--tab=4")}}};
    case Page::accessibility:
        return {{gnome, {QStringLiteral("universal-access")}}, {plasma, {QStringLiteral("kcm_access")}}};
    case Page::keyboard:
        return {{gnome, {QStringLiteral("keyboard")}}, {plasma, {QStringLiteral("kcm_keyboard")}}};
    }
    return {};
}

} // namespace

bool open(Page page) {
    for (const auto& [program, arguments] : candidates(page)) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty()) {
            // The first program found decides the result: if it fails to start, the later ones are
            // not tried. For sound, a system without gnome-control-center but with systemsettings
            // starts the latter with "kcm_pulseaudio", even if pavucontrol is installed too.
            return QProcess::startDetached(path, arguments);
        }
    }
    return false;
}

} // namespace quillvoce::DesktopSettings
