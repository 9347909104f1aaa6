#include "DesktopApps.h"
#include "QtPrinters.h"
#include "XClient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

const QString cleanRootScript =
    QStringLiteral(QUILLVOCE_SOURCE_DIR "/tests/integration/packaging/clean-root");

// A command run to its end, with both its streams; none when it failed or outlived `guardSeconds`.
std::optional<QString> runToEnd(const QStringList& arguments, int guardSeconds = 60) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(cleanRootScript, arguments);
    const bool ended =
        test::eventually([&] { return process.state() == QProcess::NotRunning; }, guardSeconds);
    const QString output = QString::fromUtf8(process.readAll());
    if (!ended) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "clean-root " << arguments.join(' ').toStdString() << " did not end:\n"
                      << output.toStdString();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "clean-root " << arguments.join(' ').toStdString() << " failed:\n"
                      << output.toStdString();
        return std::nullopt;
    }
    return output;
}

// The minimal Debian 12 system into which the package of this build was installed by apt (the tests'
// fixture, made with tests/integration/packaging/clean-root).
class CleanSystem {
  public:
    QString root() const { return QStringLiteral(QUILLVOCE_CLEAN_SYSTEM); }
    QString path(const QString& inside) const { return root() + inside; }
    QStringList arguments(const QStringList& command) const {
        return QStringList{QStringLiteral("run"), root()} + command;
    }
    // A command of the system run there; what it printed, or none when it failed.
    std::optional<QString> run(const QStringList& command) const { return runToEnd(arguments(command)); }
};

// The program's windows on the test desktop, by their role ("settings", or none for the card).
QStringList windowRoles(std::int64_t pid) {
    const QString roles =
        QStringLiteral("for w in $(xdotool search --all --onlyvisible --pid %1 --name .); do "
                       "xprop -id $w WM_WINDOW_ROLE; done")
            .arg(pid);
    return QString::fromUtf8(
               test::runXClient(QStringLiteral("sh"), {QStringLiteral("-c"), roles}).value_or(QByteArray()))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(PackageOnACleanSystem, InstallsWithAptStartsShowsItsWindowsAndPurgesEveryFile) {
    const CleanSystem system;
    QFile list(system.path(QStringLiteral("/quillvoce.files")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly))
        << "the package was not installed in " << system.root().toStdString();
    const QStringList files = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(files.contains(QStringLiteral("/usr/bin/quillvoce")));

    // The test's only stand-in: a recogniser that hears the same words in every recording. A model of the
    // catalogue's exact size counts as installed; the stand-in never reads it.
    QFile recogniser(system.path(QStringLiteral("/usr/libexec/quillvoce/whisper-cli")));
    ASSERT_TRUE(recogniser.open(QIODevice::WriteOnly | QIODevice::Truncate));
    recogniser.write("#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -of ] && out=$2; shift; done\n"
                     "printf 'Hello from the package.' > \"$out.txt\"\n");
    recogniser.close();
    const QString models = system.path(QStringLiteral("/root/.local/share/Quillvoce/Models"));
    ASSERT_TRUE(QDir().mkpath(models));
    QFile model(models + QStringLiteral("/ggml-base.bin"));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly) && model.resize(147'951'465));
    model.close();

    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(cleanRootScript, system.arguments({QStringLiteral("/usr/bin/quillvoce")}));
    // Ended with the test, also when an assertion ends it early.
    const std::unique_ptr<QProcess, void (*)(QProcess*)> ending(&program, [](QProcess* process) {
        process->kill();
        process->waitForFinished();
    });
    QString output;
    const auto printed = [&] { return output += QString::fromUtf8(program.readAll()); };
    const auto status = [&] {
        return system.run({QStringLiteral("/usr/bin/quillvoce"), QStringLiteral("status")});
    };

    // The first start shows the settings window.
    ASSERT_TRUE(test::eventually(
        [&] { return windowRoles(program.processId()).contains("WM_WINDOW_ROLE(STRING) = \"settings\""); },
        60))
        << printed().toStdString();
    test::screenshot(QStringLiteral("package-first-start"));

    // A dictation shows the card while it records.
    ASSERT_EQ(system.run({QStringLiteral("/usr/bin/quillvoce"), QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(test::eventually(
        [&] { return status().value_or(QString()).startsWith(QStringLiteral("recording")); }));
    EXPECT_TRUE(test::eventually([&] { return windowRoles(program.processId()).size() == 2; }))
        << windowRoles(program.processId()).join('\n').toStdString() << printed().toStdString();
    test::screenshot(QStringLiteral("package-card-recording"));
    ASSERT_TRUE(test::runXClient(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("sox -n -r 48000 -c 2 -t wav - synth 1.5 sine 440 "
                                              "vol 0.5 | paplay --device=spk")}));
    ASSERT_EQ(system.run({QStringLiteral("/usr/bin/quillvoce"), QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(
        test::eventually([&] { return status().value_or(QString()).startsWith(QStringLiteral("idle")); }));
    EXPECT_EQ(system.run({QStringLiteral("/usr/bin/quillvoce"), QStringLiteral("last")}),
              QStringLiteral("Hello from the package.\n"));
    test::screenshot(QStringLiteral("package-dictation-done"));

    program.terminate();
    ASSERT_TRUE(test::eventually([&] { return program.state() == QProcess::NotRunning; }));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Nothing the program or Qt loads at run time is missing: no QML module, plugin or library.
    const QRegularExpression loadError(
        QStringLiteral(
            "is not installed|cannot show its|Cannot load library|Could not load the Qt platform plugin|"
            "[Ff]ailed to load|cannot open shared object|error while loading shared libraries|"
            "^(qrc|file):"),
        QRegularExpression::MultilineOption);
    EXPECT_FALSE(printed().contains(loadError)) << output.toStdString();

    // apt's purge removes every file the package installed.
    ASSERT_TRUE(system.run({QStringLiteral("apt-get"), QStringLiteral("purge"), QStringLiteral("-y"),
                            QStringLiteral("quillvoce")}));
    for (const QString& file : files) {
        EXPECT_FALSE(QFileInfo(system.path(file)).exists() || QFileInfo(system.path(file)).isSymLink())
            << file.toStdString();
    }
}

} // namespace
} // namespace quillvoce
