#include "DesktopApps.h"
#include "InstalledProgram.h"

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

} // namespace
} // namespace quillvoce
