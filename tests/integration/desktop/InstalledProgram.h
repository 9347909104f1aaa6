#pragma once

#include "XClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quillvoce::test {

// The program as installed (bin/quillvoce beside libexec/quillvoce/whisper-cli), with a recogniser that
// hears "Hello from the microphone." in every recording and the smallest model installed. With
// `setUp`, the first-run set-up counts as done, so that no settings window opens. With `recogniser`, that
// program (a link to it) is the installed whisper-cli instead.
class InstalledProgram {
  public:
    explicit InstalledProgram(bool setUp, const QString& recogniser = {}) {
        QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
        QDir().mkpath(dir_.filePath(QStringLiteral("libexec/quillvoce")));
        QFile::copy(QStringLiteral(QUILLVOCE_BINARY), program());
        const QString installed = dir_.filePath(QStringLiteral("libexec/quillvoce/whisper-cli"));
        if (!recogniser.isEmpty()) {
            QFile::link(recogniser, installed);
        } else {
            QFile hello(installed);
            hello.open(QIODevice::WriteOnly);
            hello.write("#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -of ] && out=$2; shift; done\n"
                        "printf 'Hello from the microphone.' > \"$out.txt\"\n");
            hello.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // A model of the catalogue's exact size counts as installed; the stand-in never reads it.
        const QString models = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillvoce/Models");
        QDir().mkpath(models);
        QFile model(models + QStringLiteral("/ggml-base.bin"));
        model.open(QIODevice::WriteOnly);
        model.resize(147'951'465);
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillvoce");
        QDir().mkpath(config);
        QFile defaults(config + QStringLiteral("/defaults.json"));
        defaults.open(QIODevice::WriteOnly);
        defaults.write(setUp ? R"({"onboardingDone": true})" : "{}");
    }

    QString program() const { return dir_.filePath(QStringLiteral("bin/quillvoce")); }

    QString run(const QStringList& arguments) const {
        return QString::fromUtf8(runXClient(program(), arguments).value_or("(failed)"));
    }

    // Whether the running program's status comes to begin with `phase` ("idle", "recording") in time.
    bool reaches(const char* phase) const {
        return eventually([&] { return run({QStringLiteral("status")}).startsWith(QLatin1String(phase)); });
    }

  private:
    QTemporaryDir dir_;
};

} // namespace quillvoce::test
