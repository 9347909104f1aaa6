#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "platform/linux/x11/X11ActiveWindow.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillvoce {
namespace {

// `program` in a network namespace of its own, where there is no network at all: only a loopback
// interface that is down. The X server, the session bus, the accessibility bus and the sound server are
// reached through their sockets in the file system, which a network namespace does not hide.
QStringList offline(const QString& program, const QStringList& arguments = {}) {
    // Without root a user namespace of its own lets the command make the network namespace.
    return QStringList{::geteuid() == 0 ? QStringLiteral("-n") : QStringLiteral("-rn"), program} + arguments;
}

// What a command run offline says, and how it ends.
struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

Ran runOffline(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("unshare"), offline(program, arguments));
    const bool ended = test::eventually([&] { return process.state() == QProcess::NotRunning; }, 60);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    return {ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The real recogniser with the stub model of the fixtures: it runs the whole way (loads the model, reads
// the recording, writes its text file) but, having no weights, hears nothing; then the words a trained
// model would have heard stand in for its empty text. It notes the network interfaces it saw.
QString recogniserWrapper(const QString& directory) {
    return QStringLiteral(R"(#!/bin/bash
tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' ' > '%1/interfaces'
arguments=("$@")
for i in "${!arguments[@]}"; do
    case "${arguments[$i]}" in
    -m) arguments[$((i + 1))]='%2' ;;
    -of) out=${arguments[$((i + 1))]} ;;
    esac
done
'%3' "${arguments[@]}" || exit $?
[ -s "$out.txt" ] || printf 'Dictated without a network.' > "$out.txt"
)")
        .arg(directory, QStringLiteral(QUILLVOCE_SOURCE_DIR "/../shared/fixtures/for-tests-ggml-tiny.bin"),
             QStringLiteral(QUILLVOCE_WHISPER_CLI));
}

QString networkNamespace(const QString& process) {
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(process));
}

// A dictation from `quillvoce toggle` to the pasted text with the program, its commands and the recogniser
// all without a network; a model download tried meanwhile fails with its sentence and leaves the
// dictation be.
TEST(OfflineDictation, DictatesIntoTheFocusedFieldWithoutANetwork) {
    ASSERT_FALSE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("abstract=")))
        << "the session bus listens on an abstract socket, which a network namespace of its own cannot reach";
    x11::X11ActiveWindow windows;
    test::LaunchedApp target(QStringLiteral(QUILLVOCE_TEXT_TARGET), {});
    ASSERT_TRUE(target.frontmost(windows));
    QTemporaryDir recogniserDir;
    const QString recogniser = recogniserDir.filePath(QStringLiteral("whisper-cli"));
    QFile script(recogniser);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(recogniserWrapper(recogniserDir.path()).toUtf8());
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    script.close();
    const test::InstalledProgram installed(true, recogniser);

    // unshare becomes the program itself, so the launched process is the program.
    test::LaunchedApp service(QStringLiteral("unshare"), offline(installed.program()));
    ASSERT_TRUE(test::eventually(
        [&] { return runOffline(installed.program(), {QStringLiteral("status")}).out.startsWith("idle"); }));
    ASSERT_NE(networkNamespace(QString::number(service.pid())), networkNamespace(QStringLiteral("self")));

    const Ran toggled = runOffline(installed.program(), {QStringLiteral("toggle")});
    ASSERT_EQ(toggled.exitCode, 0) << toggled.err.toStdString();
    const Ran download = runOffline(
        installed.program(), {QStringLiteral("models"), QStringLiteral("install"), QStringLiteral("small")});
    EXPECT_EQ(download.exitCode, 1);
    // The platform's own sentence, as for every failed download, after the progress line.
    EXPECT_TRUE(download.err.endsWith(QStringLiteral("\nHost huggingface.co not found\n")))
        << download.err.toStdString();
    ASSERT_EQ(runOffline(installed.program(), {QStringLiteral("status")}).out, QStringLiteral("recording\n"));
    ASSERT_TRUE(test::runXClient(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("sox -n -r 48000 -c 2 -t wav - synth 1.5 sine 440 "
                                              "vol 0.5 | paplay --device=spk")}));
    ASSERT_EQ(runOffline(installed.program(), {QStringLiteral("toggle")}).exitCode, 0);

    ASSERT_TRUE(test::eventually([&] {
        return target.printed(QStringLiteral("text plain Dictated without a network."));
    })) << target.lines().join('\n').toStdString();
    EXPECT_TRUE(test::eventually([&] {
        return runOffline(installed.program(), {QStringLiteral("status")}).out ==
               QStringLiteral("idle\nLast dictation: Text Target \u00b7 Inserted in Text Target\n");
    }));
    QFile interfaces(recogniserDir.filePath(QStringLiteral("interfaces")));
    ASSERT_TRUE(interfaces.open(QIODevice::ReadOnly)) << "the recogniser did not run";
    EXPECT_EQ(interfaces.readAll(), QByteArray("lo\n"));
}

} // namespace
} // namespace quillvoce
