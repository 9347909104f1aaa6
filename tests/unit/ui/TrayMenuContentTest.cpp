/*
 * Checks the tray menu and its tooltip as pure functions of the dictation's state, without a tray.
 * Each test starts from a state in which everything is ready, changes the fields it is about and
 * builds the menu as a tree of entries. That tree is then flattened into lines of text, so order,
 * ticks, disabled lines and nesting can be compared in one go. Commands and values do not appear
 * in those lines, so the tests that need them look at the entries themselves.
 */
#include "ui/TrayMenuContent.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The menu as its lines read: "-" a separator, "[x] " a line that is on, "[ ] " one that is off, "(off) "
// a disabled line, and a submenu's lines indented below its title.
QStringList lines(const std::vector<TrayMenuEntry>& entries, const QString& indent = {}) {
    // Walks the tree depth first, so a submenu's lines follow straight after its title. An entry
    // without children adds nothing there, which ends the recursion.
    QStringList result;
    for (const TrayMenuEntry& entry : entries) {
        if (entry.kind == TrayMenuEntry::Kind::separator) {
            result << indent + QStringLiteral("-");
            continue;
        }
        QString line = entry.title;
        // The tick is optional: no value means the line cannot be ticked and gets no box, which is
        // different from being off.
        if (entry.checked) {
            line.prepend(*entry.checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] "));
        }
        // A line without a command counts as disabled even when its enabled flag is set, since
        // choosing it would do nothing. Submenu titles are left out of this, so a title never
        // reads as off.
        if (entry.kind == TrayMenuEntry::Kind::item &&
            (!entry.enabled || entry.command == TrayCommand::none)) {
            line.prepend(QStringLiteral("(off) "));
        }
        result << indent + line;
        result << lines(entry.children, indent + QStringLiteral("  "));
    }
    return result;
}

// The baseline for most tests: idle, with a recogniser, a selected model and working shortcuts, so
// the status reads Ready. There is no transcript and no last outcome, and a test that wants those
// lines has to set them.
TrayMenuState readyState() {
    TrayMenuState state;
    state.recogniserExecutable = true;
    state.installedModels = {WhisperModel::base, WhisperModel::turbo};
    state.selectedModel = WhisperModel::turbo;
    state.shortcutsRunning = true;
    // Must be set: with no value here the menu would carry the warning about the system's Fn
    // action, which 0 keeps away.
    state.systemFnAction = 0;
    state.dictationKeyName = QStringLiteral("Right Ctrl");
    return state;
}

TEST(TrayMenuContent, ReadyMenuHasEveryLineInOrder) {
    TrayMenuState state = readyState();
    state.lastOutcome = QStringLiteral("Inserted in Text Editor");
    state.hasLastTranscript = true;
    state.language = RecognitionLanguage::german;
    state.side = OverlaySide::left;
    state.openAtLogin = true;
    // The menu in full, so that a line added, dropped or moved anywhere fails here. The models
    // listed are only the two installed ones, and the titles of the submenus repeat the current
    // choice, as in "Indicator: Left".
    const QStringList expected = {
        QStringLiteral("(off) Ready"),
        QStringLiteral("(off) Last dictation: Inserted in Text Editor"),
        QStringLiteral("-"),
        QStringLiteral("Start Recording"),
        QStringLiteral("Copy Last Transcript"),
        QStringLiteral("-"),
        QStringLiteral("Language: Deutsch"),
        QStringLiteral("  [ ] Automatic"),
        QStringLiteral("  [ ] English"),
        QStringLiteral("  [ ] Español"),
        QStringLiteral("  [ ] Português"),
        QStringLiteral("  [ ] Italiano"),
        QStringLiteral("  [x] Deutsch"),
        QStringLiteral("  [ ] Français"),
        QStringLiteral("Model: Quillvoce XL"),
        QStringLiteral("  [ ] Quillvoce XS"),
        QStringLiteral("  [x] Quillvoce XL"),
        QStringLiteral("  -"),
        QStringLiteral("  Download Models\u2026"),
        QStringLiteral("Indicator: Left"),
        QStringLiteral("  [x] Left"),
        QStringLiteral("  [ ] Right"),
        QStringLiteral("[x] Use Right Ctrl Key"),
        QStringLiteral("Right Ctrl: Hold to talk"),
        QStringLiteral("  [x] Hold to talk"),
        QStringLiteral("  [ ] Press to start and stop"),
        QStringLiteral("(off) Ctrl+Alt+Space to toggle \u00b7 Esc to cancel"),
        QStringLiteral("-"),
        QStringLiteral("[x] Open at Login"),
        QStringLiteral("Settings\u2026"),
        QStringLiteral("Check for Updates\u2026"),
        QStringLiteral("Quit Quillvoce"),
    };
    // The indices below count the entries of one level only, separators included, and not the
    // flattened lines. Language is 6 and Model is 7, although seven lines of languages stand
    // between them in the list above.
    const std::vector<TrayMenuEntry> menu = trayMenuContent(state);
    EXPECT_EQ(lines(menu), expected);
    EXPECT_TRUE(menu.back().quitShortcut);
    // Each choice carries its raw value.
    EXPECT_EQ(menu[6].children[5].value, QStringLiteral("de"));
    // Child 5 is Deutsch, after Automatic and four other languages. The command is shared by the
    // submenu's purpose, and the value "de" tells which language was picked.
    EXPECT_EQ(menu[6].children[5].command, TrayCommand::pickLanguage);
    EXPECT_EQ(menu[7].children[1].value, QStringLiteral("turbo"));
    // Child 3 comes after two models and a separator; downloading is done in the setup window, so
    // the line opens that.
    EXPECT_EQ(menu[7].children[3].command, TrayCommand::openSetup);
    EXPECT_EQ(menu[8].children[0].value, QStringLiteral("left"));
    EXPECT_EQ(menu[10].children[1].value, QStringLiteral("toggle"));
}

// The ten newest dictations under the last transcript, each as its first words and how long ago, copying
// its whole text.
TEST(TrayMenuContent, RecentDictationsAreListedUnderTheLastTranscript) {
    // The number beside each text is its age in seconds. The first text is long and has a line
    // break, to show that its title is cut between words, before "Anna", while its value stays
    // whole.
    TrayMenuState state = readyState();
    state.hasLastTranscript = true;
    state.recent.push_back({QStringLiteral("Please send the quarterly figures to Anna before the meeting on "
                                           "Friday.\nThanks."),
                            30});
    // 7260 seconds are two hours and one minute, shown as 2 h: only the largest unit is given.
    state.recent.push_back({QStringLiteral("Grüße aus Köln"), 7260});
    // With the two above this makes twelve dictations, two more than the menu takes, so "older 8"
    // and "older 9" have to be missing.
    for (int i = 0; i < 10; ++i) {
        state.recent.push_back({QStringLiteral("older %1").arg(i), 3 * 86400});
    }
    const std::vector<TrayMenuEntry> menu = trayMenuContent(state);
    const QStringList all = lines(menu);
    // Looks for a line that is exactly the title, without indentation, so it finds the submenu
    // itself. It must stand directly below the copy command.
    const qsizetype at = all.indexOf(QStringLiteral("Recent"));
    ASSERT_EQ(at, all.indexOf(QStringLiteral("Copy Last Transcript")) + 1);
    // Eleven lines are taken for ten dictations: the last has to be the separator after the
    // submenu, which proves that no further dictation follows.
    EXPECT_EQ(all.mid(at + 1, 11),
              (QStringList{
                  QStringLiteral("  Please send the quarterly figures to\u2026 \u00b7 just now"),
                  QStringLiteral("  Grüße aus Köln \u00b7 2 h ago"),
                  QStringLiteral("  older 0 \u00b7 3 d ago"),
                  QStringLiteral("  older 1 \u00b7 3 d ago"),
                  QStringLiteral("  older 2 \u00b7 3 d ago"),
                  QStringLiteral("  older 3 \u00b7 3 d ago"),
                  QStringLiteral("  older 4 \u00b7 3 d ago"),
                  QStringLiteral("  older 5 \u00b7 3 d ago"),
                  QStringLiteral("  older 6 \u00b7 3 d ago"),
                  QStringLiteral("  older 7 \u00b7 3 d ago"),
                  QStringLiteral("-"),
              }));
    // Found by title rather than by a fixed index, so lines added above it do not matter. The
    // entry is copied, so it does not depend on the menu afterwards.
    const auto recent = *std::find_if(
        menu.begin(), menu.end(), [](const TrayMenuEntry& e) { return e.title == QStringLiteral("Recent"); });
    EXPECT_EQ(recent.children[0].command, TrayCommand::copyRecent);
    // The value is the whole transcript, line break included, so copying is not limited to the
    // words in the title.
    EXPECT_EQ(recent.children[0].value, state.recent[0].text);

    // Nothing kept, no submenu.
    state.recent.clear();
    EXPECT_FALSE(lines(trayMenuContent(state)).contains(QStringLiteral("Recent")));
}

TEST(TrayMenuContent, TheToolTipSaysWhatTheDictationDoesOrHowTheLastEnded) {
    const std::optional<QString> outcome = QStringLiteral("Foot \u00b7 Pasted in Foot");
    // The outcome is passed in for every busy phase as well, to show that the current activity
    // takes its place. Starting already reads as recording, and an idle tray without an outcome
    // shows the name alone, with no second line.
    const std::tuple<SessionPhase, std::optional<QString>, QString> cases[] = {
        {SessionPhase::idle, std::nullopt, QStringLiteral("Quillvoce")},
        {SessionPhase::idle, outcome,
         QStringLiteral("Quillvoce\nLast dictation: Foot \u00b7 Pasted in Foot")},
        {SessionPhase::starting, outcome, QStringLiteral("Quillvoce\nRecording\u2026")},
        {SessionPhase::recording, outcome, QStringLiteral("Quillvoce\nRecording\u2026")},
        {SessionPhase::transcribing, outcome, QStringLiteral("Quillvoce\nTranscribing\u2026")},
        {SessionPhase::inserting, outcome, QStringLiteral("Quillvoce\nInserting\u2026")},
    };
    for (const auto& [phase, last, expected] : cases) {
        EXPECT_EQ(trayToolTip(phase, last), expected) << static_cast<int>(phase);
    }
}

TEST(TrayMenuContent, EachPhaseHasItsStatusAndCommands) {
    struct Case {
        SessionPhase phase;
        bool cancellable;
        const char* status;
        QStringList commands;
    };
    // Starting and recording have the same status but not the same commands: only recording can be
    // stopped, while starting shows a disabled start command. Cancel appears in the rows marked
    // cancellable and is absent, not disabled, in the others.
    const Case cases[] = {
        {SessionPhase::idle, false, "(off) Ready", {QStringLiteral("Start Recording")}},
        {SessionPhase::starting,
         true,
         "(off) Recording\u2026",
         {QStringLiteral("(off) Start Recording"), QStringLiteral("Cancel")}},
        {SessionPhase::recording,
         true,
         "(off) Recording\u2026",
         {QStringLiteral("Stop Recording"), QStringLiteral("Cancel")}},
        {SessionPhase::transcribing,
         true,
         "(off) Transcribing\u2026",
         {QStringLiteral("(off) Start Recording"), QStringLiteral("Cancel")}},
        {SessionPhase::inserting, false, "(off) Inserting\u2026", {QStringLiteral("(off) Start Recording")}},
    };
    for (const Case& c : cases) {
        TrayMenuState state = readyState();
        state.phase = c.phase;
        state.cancellable = c.cancellable;
        // The last outcome shows only while idle.
        state.lastOutcome = QStringLiteral("Pasted in Terminal");
        const QStringList menu = lines(trayMenuContent(state));
        const bool idle = c.phase == SessionPhase::idle;
        EXPECT_EQ(menu[0], QString::fromUtf8(c.status));
        EXPECT_EQ(menu.contains(QStringLiteral("(off) Last dictation: Pasted in Terminal")), idle);
        // While idle the status, the last outcome and a separator come first, so the commands
        // begin at 3. Otherwise there is no outcome line and they begin at 2.
        const qsizetype first = idle ? 3 : 2;
        EXPECT_EQ(menu.mid(first, c.commands.size()), c.commands) << menu.join('\n').toStdString();
        // The line after the expected commands must be the copy command, which rules out a stray
        // extra one. When recording, for example, the two commands are at 2 and 3 and this is at
        // 4. It is off because the state holds no transcript.
        EXPECT_EQ(menu[first + c.commands.size()], QStringLiteral("(off) Copy Last Transcript"));
    }
}

TEST(TrayMenuContent, IdleStatusSaysWhatIsMissing) {
    struct Case {
        bool executable;
        std::optional<WhisperModel> selected;
        bool shortcuts;
        const char* status;
    };
    // A missing recogniser or model outranks missing shortcuts: the third row lacks all of them
    // and still reads as setup required. Only when setup is complete does the status speak of the
    // shortcuts.
    const Case cases[] = {
        {false, WhisperModel::base, true, "(off) Setup required"},
        {true, std::nullopt, true, "(off) Setup required"},
        {false, std::nullopt, false, "(off) Setup required"},
        {true, WhisperModel::base, false, "(off) Global shortcuts unavailable"},
    };
    for (const Case& c : cases) {
        TrayMenuState state = readyState();
        state.recogniserExecutable = c.executable;
        state.selectedModel = c.selected;
        state.shortcutsRunning = c.shortcuts;
        const QStringList menu = lines(trayMenuContent(state));
        EXPECT_EQ(menu[0], QString::fromUtf8(c.status));
        // Without the shortcuts, the warning line says why.
        EXPECT_EQ(menu[1] == QStringLiteral("(off) \u26a0\ufe0e Allow Accessibility for global shortcuts"),
                  !c.shortcuts);
    }
}

// In a Wayland session the line under the status says which way the keys come; without the keyboard
// devices, the lines that bind the keys in sway follow, with a command that copies them.
TEST(TrayMenuContent, WaylandSessionsSayWhichWayKeysComeAndOfferTheBindings) {
    TrayMenuState state = readyState();
    state.waylandSession = true;
    // Only the key is changed, not its display name, which stays Right Ctrl. The binding expected
    // further down has F13 in it, so it is made from the key itself.
    state.dictationKey = DictationKey::f13;
    state.fnMode = FnMode::toggle;
    QStringList menu = lines(trayMenuContent(state));
    EXPECT_EQ(menu.mid(0, 3),
              (QStringList{QStringLiteral("(off) Ready"),
                           QStringLiteral("(off) Keys: read from the keyboards"), QStringLiteral("-")}));

    // The same state without access to the keys: the line below the status changes, and the
    // bindings submenu comes in before the first separator.
    state.shortcutsRunning = false;
    menu = lines(trayMenuContent(state));
    // The binding lines are there to be read and so are disabled; the copy command below them is
    // the one that acts. In sway, --no-repeat keeps a held key from running the toggle over and
    // over.
    EXPECT_EQ(menu.mid(0, 9),
              (QStringList{QStringLiteral("(off) Global shortcuts unavailable"),
                           QStringLiteral("(off) Keys: through your desktop\u2019s bindings"),
                           QStringLiteral("Bindings for sway"),
                           QStringLiteral("  (off) bindsym --no-repeat F13 exec quillvoce toggle"),
                           QStringLiteral("  (off) bindsym --no-repeat Ctrl+Alt+space exec quillvoce toggle"),
                           QStringLiteral("  (off) bindsym Ctrl+Alt+Escape exec quillvoce cancel"),
                           QStringLiteral("  -"), QStringLiteral("  Copy Bindings"), QStringLiteral("-")}));
    // The hint that other sessions get when shortcuts are missing must not appear next to this
    // one.
    EXPECT_FALSE(menu.join('\n').contains(QStringLiteral("Accessibility")));
}

TEST(TrayMenuContent, SystemKeyWarningOnlyWhenTheKeyIsOnAndTheSystemUsesIt) {
    const QString warning = QStringLiteral("(off) \u26a0\ufe0e System Fn action: \u201cShow Emoji\u201d");
    struct Case {
        bool fnEnabled;
        std::optional<int> action;
        bool shortcuts;
        bool warned;
    };
    // The warning needs the key switched on, the shortcuts running and a system action other than
    // 0. An unknown action warns too, so only a definite 0 silences it.
    const Case cases[] = {
        {true, 2, true, true},   {true, std::nullopt, true, true}, {true, 0, true, false},
        {false, 2, true, false}, {true, 2, false, false},
    };
    for (const Case& c : cases) {
        TrayMenuState state = readyState();
        state.fnEnabled = c.fnEnabled;
        state.systemFnAction = c.action;
        state.systemFnActionLabel = QStringLiteral("Show Emoji");
        state.shortcutsRunning = c.shortcuts;
        const QStringList menu = lines(trayMenuContent(state));
        // The -1 is only for the failure message, where it stands for an action without a value.
        EXPECT_EQ(menu.contains(warning), c.warned) << c.fnEnabled << " " << c.action.value_or(-1);
        // The mode submenu goes with the key.
        EXPECT_EQ(menu.contains(QStringLiteral("Right Ctrl: Hold to talk")), c.fnEnabled);
    }
}

TEST(TrayMenuContent, ModelSubmenuFollowsTheInstalledModels) {
    TrayMenuState state = readyState();
    // The selection is cleared along with the models, so the state does not name a model that is
    // not installed.
    state.installedModels.clear();
    state.selectedModel.reset();
    QStringList menu = lines(trayMenuContent(state));
    // The two leading spaces belong to the line looked for, so this speaks of the submenu's entry.
    // Without any installed model the whole submenu is gone, download line included.
    EXPECT_FALSE(menu.contains(QStringLiteral("  Download Models\u2026")));
    EXPECT_TRUE(std::none_of(menu.begin(), menu.end(),
                             [](const QString& line) { return line.startsWith(QStringLiteral("Model: ")); }));

    // One model is installed but none is selected. It is not chosen on the user's behalf: the
    // title says None and the model's box stays empty.
    state.installedModels = {WhisperModel::small};
    menu = lines(trayMenuContent(state));
    const qsizetype parent = menu.indexOf(QStringLiteral("Model: None"));
    // Stops the test when the title is missing: the index would be -1, and the lines compared next
    // would be the first ones of the menu.
    ASSERT_GE(parent, 0);
    EXPECT_EQ(menu.mid(parent + 1, 3),
              (QStringList{QStringLiteral("  [ ] Quillvoce S"), QStringLiteral("  -"),
                           QStringLiteral("  Download Models\u2026")}));
}

TEST(TrayMenuContent, KnownUpdateIsOfferedForInstallation) {
    TrayMenuState state = readyState();
    state.availableVersion = QStringLiteral("2.1");
    const std::vector<TrayMenuEntry> menu = trayMenuContent(state);
    // The entry just before Quit, the place where "Check for Updates" stands while no newer
    // version is known.
    const TrayMenuEntry& update = menu[menu.size() - 2];
    EXPECT_EQ(update.title, QStringLiteral("Install Quillvoce 2.1\u2026"));
    EXPECT_EQ(update.command, TrayCommand::installUpdate);
}

} // namespace
} // namespace quillvoce
