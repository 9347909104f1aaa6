#pragma once

#include "ScopedEnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quillvoce::test {

// The tray's symbolic icons where an installation puts them (hicolor/symbolic/apps), in a data folder that
// XDG_DATA_DIRS names first for as long as this lives. `ready()` is false when they could not be put there.
class InstalledTrayIcons {
  public:
    InstalledTrayIcons() {
        const QString apps = data_.filePath(QStringLiteral("icons/hicolor/symbolic/apps"));
        ready_ = QDir().mkpath(apps) &&
                 QFile::copy(QStringLiteral("/usr/share/icons/hicolor/index.theme"),
                             data_.filePath(QStringLiteral("icons/hicolor/index.theme")));
        for (const char* name :
             {"quillvoce-idle-symbolic", "quillvoce-recording-symbolic", "quillvoce-transcribing-symbolic"}) {
            ready_ = ready_ &&
                     QFile::copy(QStringLiteral(QUILLVOCE_SOURCE_DIR "/src/ui/icons/%1.svg").arg(QLatin1String(name)),
                                 apps + QStringLiteral("/%1.svg").arg(QLatin1String(name)));
        }
    }

    bool ready() const { return ready_; }

  private:
    QTemporaryDir data_;
    bool ready_ = false;
    ScopedEnvironmentVariable dataDirs_{"XDG_DATA_DIRS",
                                        (data_.path() + QStringLiteral(":/usr/share")).toStdString()};
};

} // namespace quillvoce::test
