#pragma once

#include "ScopedEnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

namespace quillvoce::test {

// For as long as it lives, the desktop's application for Debian packages is a script that records the
// files it is given: a desktop entry and a default association in the private XDG directories of the
// test, found by the real xdg-open in its generic mode (no desktop environment of its own).
class RecordingPackageInstaller {
  public:
    RecordingPackageInstaller()
        : entry_(QDir(qEnvironmentVariable("XDG_DATA_HOME"))
                     .filePath(QStringLiteral("applications/quillvoce-test-installer.desktop"))),
          associations_(
              QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("mimeapps.list"))) {
        const QString script = QDir(directory_.path()).filePath(QStringLiteral("installer"));
        ready_ =
            write(script,
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(recordPath()) + "'\n") &&
            QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner) &&
            QDir().mkpath(QFileInfo(entry_).path()) &&
            write(entry_, "[Desktop Entry]\nType=Application\nName=Package installer\nExec=" +
                              QFile::encodeName(script) +
                              " %f\nMimeType=application/vnd.debian.binary-package;\n") &&
            write(associations_, "[Default Applications]\n"
                                 "application/vnd.debian.binary-package=quillvoce-test-installer.desktop\n");
        // The generic mode looks for a display only in the environment.
        if (!qEnvironmentVariableIsSet("DISPLAY")) {
            environment_.push_back(std::make_unique<ScopedEnvironmentVariable>("DISPLAY", ":0"));
        }
        for (const char* variable :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
            environment_.push_back(std::make_unique<ScopedEnvironmentVariable>(variable, std::nullopt));
        }
    }
    ~RecordingPackageInstaller() {
        QFile::remove(entry_);
        QFile::remove(associations_);
    }
    RecordingPackageInstaller(const RecordingPackageInstaller&) = delete;
    RecordingPackageInstaller& operator=(const RecordingPackageInstaller&) = delete;

    bool ready() const { return ready_; }

    // The files the installer was given, in order.
    QStringList opened() const {
        QFile record(recordPath());
        if (!record.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

  private:
    QString recordPath() const { return QDir(directory_.path()).filePath(QStringLiteral("opened")); }

    static bool write(const QString& path, const QByteArray& contents) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(contents) == contents.size();
    }

    QTemporaryDir directory_;
    QString entry_;
    QString associations_;
    bool ready_ = false;
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> environment_;
};

} // namespace quillvoce::test
