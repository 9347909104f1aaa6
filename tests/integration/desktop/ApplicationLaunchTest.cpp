#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "InstalledTrayIcons.h"
#include "ScopedEnvironmentVariable.h"

#include <QDirIterator>
#include <QLibraryInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

const QString watcherScript =
    QStringLiteral(QUILLVOCE_SOURCE_DIR "/tests/support/status_notifier_watcher.py");

// A tray host on the test bus (the StatusNotifierItem protocol, as KDE and GNOME's AppIndicator extension
// speak it), which reads and chooses the items' menu lines over D-Bus as a panel does.
class TrayHost {
  public:
    TrayHost() {
        watcher_.start(watcherScript, {});
        test::eventually([&] { return watcher_.canReadLine() && watcher_.readLine() == "ready\n"; });
    }
    ~TrayHost() {
        watcher_.kill();
        watcher_.waitForFinished();
    }

    QStringList items() const { return lines({QStringLiteral("items")}); }
    // The menu of the first item, as the host shows it when the user opens it.
    QStringList menu() const { return lines({QStringLiteral("menu"), items().value(0)}); }
    bool choose(const QString& line) const {
        return test::runXClient(watcherScript, {QStringLiteral("click"), items().value(0), line}).has_value();
    }

    // The name of the first item's icon in the icon theme, as the host reads it to draw it.
    QString iconName() const {
        return QString::fromUtf8(test::runXClient(watcherScript, {QStringLiteral("icon"), items().value(0)})
                                     .value_or(QByteArray()))
            .trimmed();
    }

  private:
    static QStringList lines(const QStringList& arguments) {
        return QString::fromUtf8(test::runXClient(watcherScript, arguments).value_or(QByteArray()))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QProcess watcher_;
};

// The program running as the desktop's dictation service, its output (both streams) kept.
class RunningProgram {
  public:
    explicit RunningProgram(const test::InstalledProgram& installed) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(installed.program(), {});
    }
    ~RunningProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10000);
        }
    }

    QString output() {
        output_ += QString::fromUtf8(process_.readAll());
        return output_;
    }
    std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }
    bool ended() const { return process_.state() == QProcess::NotRunning; }
    int exitCode() const { return process_.exitCode(); }
    // The program's windows on screen.
    int windowCount() const {
        return QString::fromUtf8(
                   test::runXClient(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--all"),
                                     QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(pid()), QStringLiteral("--name"), QStringLiteral(".")})
                       .value_or(QByteArray()))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    }
    // Whether the settings window (the program's window in the role "settings") is on screen.
    bool showsSettings() const {
        const QString windows =
            QStringLiteral("for w in $(xdotool search --all --onlyvisible --pid %1 --name .); do "
                           "xprop -id $w WM_WINDOW_ROLE; done")
                .arg(pid());
        return test::runXClient(QStringLiteral("sh"), {QStringLiteral("-c"), windows})
            .value_or(QByteArray())
            .contains("= \"settings\"");
    }

  private:
    QProcess process_;
    QString output_;
};

TEST(ApplicationLaunch, FirstRunShowsSetupPutsTheMenuInTheTrayAndDictatesFromTheCommandLine) {
    test::RealDesktop desktop;
    const TrayHost tray;
    const test::InstalledProgram installed(false);
    RunningProgram program(installed);

    // The set-up is not done yet: the settings window comes to the front.
    ASSERT_TRUE(test::eventually([&] {
        const auto frontmost = desktop.windows.frontmost();
        return frontmost && frontmost->pid == program.pid() && program.showsSettings();
    })) << program.output().toStdString();
    test::screenshot(QStringLiteral("first-run-setup"));

    ASSERT_TRUE(test::eventually([&] { return tray.items().size() == 1; })) << program.output().toStdString();
    QStringList menu = tray.menu();
    ASSERT_FALSE(menu.isEmpty());
    EXPECT_EQ(menu.first(), QStringLiteral("(off) Ready"));
    EXPECT_TRUE(menu.contains(QStringLiteral("Start Recording")));
    EXPECT_FALSE(menu.contains(QStringLiteral("Cancel")));
    EXPECT_EQ(menu.last(), QStringLiteral("Quit Quillvoce"));
    EXPECT_FALSE(program.output().contains(QStringLiteral("no system tray")));

    // The menu is made afresh each time it opens.
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(test::eventually(
        [&] { return installed.run({QStringLiteral("status")}).startsWith(QStringLiteral("recording")); }));
    menu = tray.menu();
    EXPECT_EQ(menu.first(), QStringLiteral("(off) Recording\u2026"));
    EXPECT_TRUE(menu.contains(QStringLiteral("Stop Recording")));
    EXPECT_TRUE(menu.contains(QStringLiteral("Cancel")));

    EXPECT_EQ(installed.run({QStringLiteral("cancel")}), QString());
    ASSERT_TRUE(test::eventually(
        [&] { return installed.run({QStringLiteral("status")}).startsWith(QStringLiteral("idle")); }));
    EXPECT_FALSE(tray.menu().contains(QStringLiteral("Cancel")));

    // A second start hands over to the running one.
    EXPECT_EQ(installed.run({}), QStringLiteral("Quillvoce is already running.\n"));

    // Quitting while recording cancels the dictation and leaves no session files behind.
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(test::eventually(
        [&] { return installed.run({QStringLiteral("status")}).startsWith(QStringLiteral("recording")); }));
    const QDir sessions(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillvoce/Sessions"));
    ASSERT_FALSE(sessions.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    ASSERT_TRUE(tray.choose(QStringLiteral("Quit Quillvoce")));
    ASSERT_TRUE(test::eventually([&] { return program.ended(); })) << program.output().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(sessions.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

TEST(ApplicationLaunch, TheTrayGetsTheIconOfEachPhaseByNameWhereTheIconsAreInstalled) {
    const test::InstalledTrayIcons icons;
    ASSERT_TRUE(icons.ready());
    const TrayHost tray;
    const test::InstalledProgram installed(true);
    RunningProgram program(installed);
    ASSERT_TRUE(test::eventually([&] { return tray.items().size() == 1; })) << program.output().toStdString();
    EXPECT_TRUE(test::eventually([&] {
        return tray.iconName() == QStringLiteral("quillvoce-idle-symbolic");
    })) << tray.iconName().toStdString();
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    EXPECT_TRUE(test::eventually([&] {
        return tray.iconName() == QStringLiteral("quillvoce-recording-symbolic");
    })) << tray.iconName().toStdString();
    EXPECT_EQ(installed.run({QStringLiteral("cancel")}), QString());
}

TEST(ApplicationLaunch, WithoutATraySaysOnceHowToGetOneAndStillDictates) {
    const test::InstalledProgram installed(true);
    RunningProgram program(installed);
    ASSERT_TRUE(test::eventually(
        [&] { return installed.run({QStringLiteral("status")}).startsWith(QStringLiteral("idle")); }));
    const QString hint = QStringLiteral("This desktop shows no system tray, so Quillvoce has no icon there; "
                                        "it still dictates with its shortcuts "
                                        "and with `quillvoce toggle`. On GNOME the AppIndicator extension "
                                        "(gnome-shell-extension-appindicator) "
                                        "adds a tray.\n");
    ASSERT_TRUE(test::eventually([&] { return program.output().contains(hint); }));

    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(test::eventually(
        [&] { return installed.run({QStringLiteral("status")}).startsWith(QStringLiteral("recording")); }));
    EXPECT_EQ(installed.run({QStringLiteral("cancel")}), QString());
    ASSERT_TRUE(test::eventually(
        [&] { return installed.run({QStringLiteral("status")}).startsWith(QStringLiteral("idle")); }));
    // Set up already: the settings window has not opened.
    EXPECT_FALSE(program.showsSettings());
    EXPECT_EQ(program.output().count(hint), 1);
}

// The system's QML modules as seen through a folder of links to them, less the modules under `missing`
// (paths below the modules' folder), as on a system where their packages are not installed.
class QmlModulesWithout {
  public:
    explicit QmlModulesWithout(const QStringList& missing) {
        mirror(QLibraryInfo::path(QLibraryInfo::QmlImportsPath), QString(), missing);
    }
    QString path() const { return dir_.path(); }

  private:
    void mirror(const QString& system, const QString& relative, const QStringList& missing) {
        QDir().mkpath(dir_.filePath(relative));
        for (const QFileInfo& entry : QDir(system + QLatin1Char('/') + relative)
                                          .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString inner =
                relative.isEmpty() ? entry.fileName() : relative + QLatin1Char('/') + entry.fileName();
            if (missing.contains(inner)) {
                continue;
            }
            const bool holdsMissing = std::any_of(missing.begin(), missing.end(), [&](const QString& module) {
                return module.startsWith(inner + QLatin1Char('/'));
            });
            if (holdsMissing) {
                mirror(system, inner, missing);
            } else {
                QFile::link(entry.filePath(), dir_.filePath(inner));
            }
        }
    }

    QTemporaryDir dir_;
};

TEST(ApplicationLaunch, WhereQtModulesOfItsWindowsAreMissingSaysSoAndStillDictates) {
    test::RealDesktop desktop;
    test::LaunchedApp target(QStringLiteral(QUILLVOCE_TEXT_TARGET), {});
    ASSERT_TRUE(target.frontmost(desktop.windows));
    const test::InstalledProgram installed(false);
    // Qt reads its paths from a qt.conf beside the program: here the modules folder lacks the two modules
    // whose packages a clean system may not have, the one the card needs and one the settings window needs.
    const QmlModulesWithout modules({QStringLiteral("QtQml/WorkerScript"), QStringLiteral("QtQuick/Window")});
    QFile conf(QFileInfo(installed.program()).dir().filePath(QStringLiteral("qt.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("[Paths]\nPrefix=%1\nPlugins=%2\nQmlImports=%3\n")
                   .arg(QLibraryInfo::path(QLibraryInfo::PrefixPath),
                        QLibraryInfo::path(QLibraryInfo::PluginsPath), modules.path())
                   .toUtf8());
    conf.close();
    RunningProgram program(installed);

    // The first start wants the settings window, which cannot load: the program says why and runs on.
    const QString card =
        QStringLiteral("Quillvoce cannot show its floating card, so dictations go on without it: ");
    const QString settings = QStringLiteral("Quillvoce cannot show its settings window: ");
    ASSERT_TRUE(test::eventually([&] { return program.output().contains(settings); }))
        << program.output().toStdString();
    EXPECT_TRUE(program.output().contains(card));
    EXPECT_TRUE(program.output().contains(QStringLiteral("is not installed")));
    EXPECT_TRUE(program.output().contains(
        QStringLiteral("Reinstalling Quillvoce brings back the parts of Qt it needs.")));
    EXPECT_EQ(installed.run({QStringLiteral("status")}), QStringLiteral("idle\n"));

    // ... and in a box of its own, which holds up nothing.
    ASSERT_TRUE(test::eventually([&] { return program.windowCount() == 1; }));
    EXPECT_FALSE(program.showsSettings());
    test::screenshot(QStringLiteral("settings-window-missing-qt-modules"));

    // A second start asks for the window again: the answer comes, the reason is given again.
    EXPECT_EQ(installed.run({}), QStringLiteral("Quillvoce is already running.\n"));
    ASSERT_TRUE(test::eventually([&] { return program.output().count(settings) == 2; }))
        << program.output().toStdString();
    EXPECT_TRUE(test::eventually([&] { return program.windowCount() == 2; }));

    // Dictation works without its card, into the window the user is back in.
    ASSERT_TRUE(
        test::runXClient(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(target.pid()),
                          QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("."),
                          QStringLiteral("windowactivate"), QStringLiteral("--sync")}));
    ASSERT_TRUE(target.frontmost(desktop.windows));
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(
        test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("recording"); }));
    ASSERT_TRUE(test::runXClient(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("sox -n -r 48000 -c 2 -t wav - synth 1.5 sine 440 "
                                              "vol 0.5 | paplay --device=spk")}));
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(test::eventually([&] {
        return target.printed(QStringLiteral("text plain Hello from the microphone."));
    })) << target.lines().join('\n').toStdString()
        << program.output().toStdString();
    EXPECT_FALSE(program.ended()) << program.output().toStdString();
    EXPECT_EQ(program.output().count(card), 1);
}

} // namespace
} // namespace quillvoce
