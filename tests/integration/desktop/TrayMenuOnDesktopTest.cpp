/*
 * Drives the tray menu on a real screen and rings the desktop bell both ways it can report. A menu
 * test fills a TrayMenuState, opens an OpenTray on it, enters a submenu by key events, triggers a
 * line and then checks which commands came back through the callback. The tray asks for the state
 * through a reference to the test's own variable, so a change made between two popups shows in the
 * second. The bell tests need no tray; the second one steers the sound library through environment
 * variables and puts the server setting back afterwards.
 */
#include "DesktopApps.h"
#include "platform/linux/bell/DesktopBell.h"
#include "ui/TrayIcon.h"

#include <QAction>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// Opens the submenu titled `title` of the open menu, as the keyboard does.
QMenu* openSubmenu(QMenu& menu, const QString& title) {
    const QList<QAction*> actions = menu.actions();
    const auto line = std::find_if(actions.begin(), actions.end(),
                                   [&](QAction* action) { return action->text() == title; });
    // A missing title and a line without a submenu both give null, which the callers assert on
    // before they go further.
    if (line == actions.end() || (*line)->menu() == nullptr) {
        return nullptr;
    }
    // The Right key acts on the active line, so without this there would be no submenu for it to
    // open.
    menu.setActiveAction(*line);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &right);
    QMenu* submenu = (*line)->menu();
    // The submenu may come up only after the event loop has turned, so its visibility is polled.
    return test::eventually([&] { return submenu->isVisible(); }) ? submenu : nullptr;
}

// The menu and its open submenu as the screen shows them, into the screenshots.
void savePicture(const QMenu& menu, const QMenu& submenu, const QString& name) {
    // The condition is never true, so this spends its whole time limit turning the event loop,
    // which lets both menus be painted before the picture is taken.
    test::eventually([] { return false; }, 1);
    // A margin of 24 pixels on each side: a left edge at 40 puts the picture's left edge at 16.
    const QRect shown = menu.geometry().united(submenu.geometry()).adjusted(-24, -24, 24, 24);
    QDir().mkpath(QStringLiteral(QUILLVOCE_SCREENSHOT_DIR));
    // Window 0 stands for the whole screen, so two popups that are separate windows land in one
    // picture.
    QGuiApplication::primaryScreen()
        ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
        .save(QStringLiteral(QUILLVOCE_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

TrayMenuState readyState() {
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
    return state;
}

// A tray icon showing `state`, noting each line chosen, with its menu open.
struct OpenTray {
    // Keeps a reference to the caller's state, which must outlive this object. The callback holds
    // `this`, so the object has to stay where it was built.
    explicit OpenTray(const TrayMenuState& state)
        : tray([&state] { return state; },
               [this](TrayCommand command, const QString& value) { chosen.emplace_back(command, value); }) {
        // Unlike exec(), popup() returns at once, which leaves the test free to act on the open
        // menu.
        tray.menu().popup(QPoint(40, 40));
        open = test::eventually([this] { return tray.menu().isVisible(); });
    }

    // Declared before the tray, so it exists before the callback can run and is destroyed after
    // the tray.
    std::vector<std::pair<TrayCommand, QString>> chosen;
    TrayIcon tray;
    bool open = false;
};

// The menu as it opens from an XEmbed tray, where Qt draws it itself: all of it, with the language
// submenu open. The picture goes to the screenshots.
TEST(TrayMenuOnDesktop, OpensWithItsSubmenuAndChoosesALine) {
    TrayMenuState state = readyState();
    OpenTray shown(state);
    ASSERT_TRUE(shown.open);
    QMenu& menu = shown.tray.menu();
    const auto& chosen = shown.chosen;
    QMenu* opened = openSubmenu(menu, QStringLiteral("Language: Automatic"));
    ASSERT_NE(opened, nullptr);
    QMenu& submenu = *opened;
    savePicture(menu, submenu, QStringLiteral("tray-menu"));

    const QList<QAction*> languages = submenu.actions();
    ASSERT_EQ(languages.size(), 7);
    EXPECT_TRUE(languages[0]->isChecked());
    // Triggering the action directly does not close the popup, hence the hide() further down.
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

// The recent dictations under the last transcript, each line copying its whole text, shown as written.
TEST(TrayMenuOnDesktop, TheRecentSubmenuCopiesTheChosenDictation) {
    TrayMenuState state = readyState();
    // Ages are in seconds: 3900 is an hour and five minutes, which the line rounds down to "1 h
    // ago".
    state.recent = {{QStringLiteral("Please send the quarterly figures to Anna before Friday."), 40},
                    {QStringLiteral("Tom & Jerry are on at eight"), 3900},
                    {QStringLiteral("Grüße aus Köln"), 2 * 86400}};
    OpenTray shown(state);
    ASSERT_TRUE(shown.open);
    QMenu& menu = shown.tray.menu();
    const auto& chosen = shown.chosen;
    QMenu* recent = openSubmenu(menu, QStringLiteral("Recent"));
    ASSERT_NE(recent, nullptr);
    savePicture(menu, *recent, QStringLiteral("tray-menu-recent"));

    const QList<QAction*> lines = recent->actions();
    ASSERT_EQ(lines.size(), 3);
    // Qt takes a single & in a menu text as a shortcut mark, so a literal one has to be doubled.
    // The copied value below has neither the doubling nor the age.
    EXPECT_EQ(lines[1]->text(), QStringLiteral("Tom && Jerry are on at eight \u00b7 1 h ago"));
    lines[1]->trigger();
    ASSERT_EQ(chosen.size(), 1U);
    EXPECT_EQ(chosen[0],
              std::make_pair(TrayCommand::copyRecent, QStringLiteral("Tom & Jerry are on at eight")));
    menu.hide();
}

TEST(DesktopBell, RingsTheSoundThemesBellThroughTheSoundServer) {
    DesktopBell bell;
    EXPECT_EQ(bell.ring(), DesktopBell::Rang::sound);
}

TEST(DesktopBell, RingsTheXBellWhereNoSoundCanPlay) {
    // Holds libcanberra to one driver, so that it cannot fall back to another that might play.
    qputenv("CANBERRA_DRIVER", "pulse");
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse");
    {
        // The bell lives in a block of its own: it is created under the changed environment and
        // gone before that is undone.
        DesktopBell bell;
        EXPECT_EQ(bell.ring(), DesktopBell::Rang::xBell);
    }
    qunsetenv("CANBERRA_DRIVER");
    // An unset variable reads as empty, and writing that back would leave it set to nothing
    // instead of unset.
    if (server.isEmpty()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", server);
    }
}

} // namespace
} // namespace quillvoce
