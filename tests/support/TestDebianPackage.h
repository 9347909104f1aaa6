#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace quillvoce::test {

// Builds a small but real Debian package with dpkg-deb (so that file-type detection and the release
// tool take it for one) in `directory`, named `name`, carrying `payloadBytes` bytes of data. Answers its
// path, or an empty text after a failure.
inline QString makeDebianPackage(const QString& directory, const QString& name,
                                 qsizetype payloadBytes = 4096) {
    const QDir dir(directory);
    const QString tree = dir.filePath(name + QStringLiteral(".tree"));
    if (!QDir().mkpath(tree + QStringLiteral("/DEBIAN")) ||
        !QDir().mkpath(tree + QStringLiteral("/usr/share/quillvoce-test"))) {
        return {};
    }
    QFile control(tree + QStringLiteral("/DEBIAN/control"));
    QFile payload(tree + QStringLiteral("/usr/share/quillvoce-test/payload"));
    QByteArray data(payloadBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>((i * 7919) >> 3);
    }
    if (!control.open(QIODevice::WriteOnly) ||
        control.write("Package: quillvoce-test\nVersion: 2.0\nArchitecture: all\n"
                      "Maintainer: Quillvoce tests <tests@example.org>\nDescription: test package\n") < 0 ||
        !payload.open(QIODevice::WriteOnly) || payload.write(data) != data.size()) {
        return {};
    }
    control.close();
    payload.close();
    const QString package = dir.filePath(name);
    QProcess build;
    build.start(QStringLiteral("dpkg-deb"),
                {QStringLiteral("--root-owner-group"), QStringLiteral("--build"), tree, package});
    if (!build.waitForFinished(60000) || build.exitStatus() != QProcess::NormalExit ||
        build.exitCode() != 0) {
        return {};
    }
    return package;
}

} // namespace quillvoce::test
