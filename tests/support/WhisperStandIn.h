#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillvoce::test {

// A small script that takes whisper-cli's command line. Every call records its arguments exactly (so that
// a test can compare them one by one), then runs the test's `behaviour`: bash commands that see the
// arguments, `$out` (the base path given with "-of", to which the text file's ".txt" is added) and
// `ready WORDS…`, which hands the words to awaitReady() and waits until the test has taken them.
class WhisperStandIn {
  public:
    explicit WhisperStandIn(const QString& behaviour) {
        const QString directory = dir_.path();
        ::mkfifo(QFile::encodeName(directory + QStringLiteral("/ready")).constData(), 0600);
        const QString script = QStringLiteral(R"(#!/bin/bash
dir='%1'
call=$(( $(cat "$dir/count" 2>/dev/null || echo 0) + 1 ))
echo "$call" > "$dir/count"
printf '%s\0' "$@" > "$dir/call-$call"
out=""
previous=""
for argument in "$@"; do
    if [ "$previous" = "-of" ]; then out="$argument"; fi
    previous="$argument"
done
ready() { echo "$*" > "$dir/ready"; }
)")
                                   .arg(directory) +
                               behaviour + QLatin1Char('\n');
        QFile file(program());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(script.toUtf8());
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QString program() const { return dir_.filePath(QStringLiteral("whisper-cli")); }
    QString directory() const { return dir_.path(); }

    int calls() const {
        QFile file(dir_.filePath(QStringLiteral("count")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }

    // The arguments of the call numbered from 1.
    QStringList arguments(int call) const {
        QFile file(dir_.filePath(QStringLiteral("call-%1").arg(call)));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList result;
        const QByteArray bytes = file.readAll();
        for (const QByteArray& argument : bytes.split('\0').mid(0, bytes.count('\0'))) {
            result << QString::fromUtf8(argument);
        }
        return result;
    }

    // Puts beside the script the Vulkan backend's file (unless `withBackend` is false) and a stand-in for
    // the device lister that prints `listing` (printf's escapes: "0\\tdiscrete\\tName\\n") and leaves
    // the file "listed" behind when it runs.
    bool plantGraphics(const QString& listing, bool withBackend = true) const {
        const QDir directory(dir_.path());
        if (withBackend) {
            QFile backend(directory.filePath(QStringLiteral("ggml-vulkan.so")));
            if (!backend.open(QIODevice::WriteOnly)) {
                return false;
            }
        }
        QFile lister(directory.filePath(QStringLiteral("quillvoce-graphics-devices")));
        return lister.open(QIODevice::WriteOnly) &&
               lister.write(QStringLiteral("#!/bin/sh\ntouch '%1/listed'\nprintf '%2'\n")
                                .arg(dir_.path(), listing)
                                .toUtf8()) > 0 &&
               lister.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Blocks until the script has called `ready`, outside the event loop (the script needs none of it).
    // None when it has not done so within the guard time, which only a broken program reaches.
    std::optional<QString> awaitReady(int guardSeconds = 30) const {
        const int fd = ::open(QFile::encodeName(dir_.filePath(QStringLiteral("ready"))).constData(),
                              O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return std::nullopt;
        }
        QByteArray line;
        pollfd descriptor{fd, POLLIN, 0};
        while (!line.endsWith('\n') && ::poll(&descriptor, 1, guardSeconds * 1000) > 0) {
            char buffer[256];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0 && !(got < 0 && errno == EAGAIN)) {
                break;
            }
            line.append(buffer, got > 0 ? got : 0);
        }
        ::close(fd);
        if (!line.endsWith('\n')) {
            return std::nullopt;
        }
        return QString::fromUtf8(line.trimmed());
    }

  private:
    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/whisper stand-in XXXXXX")};
};

} // namespace quillvoce::test
