#include "DesktopApps.h"
#include "platform/linux/bell/DesktopBell.h"
#include "ui/TrayIcon.h"

#include <QAction>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The menu as it opens from an XEmbed tray, where Qt draws it itself: all of it, with the language
// submenu open. The picture goes to the screenshots.
TEST(TrayMenuOnDesktop, OpensWithItsSubmenuAndChoosesALine) {
    TrayMenuState state;
    state.recogniserExecutable = true;
    state.installedModels = {WhisperModel::base, WhisperModel::small};
    state.selectedModel = WhisperModel::small;
    state.shortcutsRunning = true;
    state.systemFnAction = 0;
    state.dictationKeyName = QStringLiteral("Right Ctrl");
    state.lastOutcome = QStringLiteral("Text Editor \u00b7 Inserted in Text Editor");
    state.hasLastTranscript = true;
    state.openAtLogin = true;
    std::vector<std::pair<TrayCommand, QString>> chosen;
    TrayIcon tray([&] { return state; },
                  [&](TrayCommand command, const QString& value) { chosen.emplace_back(command, value); });

    QMenu& menu = tray.menu();
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(test::eventually([&] { return menu.isVisible(); }));
    const QList<QAction*> actions = menu.actions();
    const auto language = std::find_if(actions.begin(), actions.end(), [](QAction* action) {
        return action->text() == QStringLiteral("Language: Automatic");
    });
    ASSERT_NE(language, actions.end());
    ASSERT_NE((*language)->menu(), nullptr);
    menu.setActiveAction(*language);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &right);
    QMenu& submenu = *(*language)->menu();
    ASSERT_TRUE(test::eventually([&] { return submenu.isVisible(); }));
    test::eventually([] { return false; }, 1);
    const QRect shown = menu.geometry().united(submenu.geometry()).adjusted(-24, -24, 24, 24);
    QDir().mkpath(QStringLiteral(QUILLVOCE_SCREENSHOT_DIR));
    QGuiApplication::primaryScreen()
        ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
        .save(QStringLiteral(QUILLVOCE_SCREENSHOT_DIR "/tray-menu.png"));

    const QList<QAction*> languages = submenu.actions();
    ASSERT_EQ(languages.size(), 7);
    EXPECT_TRUE(languages[0]->isChecked());
    languages[4]->trigger();
    ASSERT_EQ(chosen.size(), 1U);
    EXPECT_EQ(chosen[0], std::make_pair(TrayCommand::pickLanguage, QStringLiteral("it")));
    menu.hide();

    // Opening it again rebuilds it from the state of that moment.
    state.phase = SessionPhase::transcribing;
    state.cancellable = true;
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(test::eventually([&] { return menu.isVisible(); }));
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Transcribing\u2026"));
    EXPECT_FALSE(menu.actions().first()->isEnabled());
    menu.hide();
}

TEST(DesktopBell, RingsTheSoundThemesBellThroughTheSoundServer) {
    DesktopBell bell;
    EXPECT_EQ(bell.ring(), DesktopBell::Rang::sound);
}

TEST(DesktopBell, RingsTheXBellWhereNoSoundCanPlay) {
    qputenv("CANBERRA_DRIVER", "pulse");
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse");
    {
        DesktopBell bell;
        EXPECT_EQ(bell.ring(), DesktopBell::Rang::xBell);
    }
    qunsetenv("CANBERRA_DRIVER");
    if (server.isEmpty()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", server);
    }
}

} // namespace
} // namespace quillvoce
