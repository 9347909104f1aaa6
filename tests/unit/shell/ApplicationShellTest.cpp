/*
 * Runs the whole shell against fakes of the desktop and checks what a user would see or cause: the
 * tray icon and its menu, the settings window, update checks, the clipboard and quitting. Rig
 * builds the services, hands them to an ApplicationShell and keeps pointers to fakes that other
 * objects own. A test prepares the Rig, calls launch(), then acts through menu lines, typed keys
 * or the coordinator and looks at the fakes. Clocks moved by hand stand beside a real event loop,
 * so results that arrive through processes or sockets are awaited with test::eventually.
 */
#include "shell/ApplicationShell.h"

#include "FakeDictationServices.h"
#include "ManualTime.h"
#include "QtPrinters.h"
#include "TestLoop.h"
#include "TestModels.h"
#include "WhisperStandIn.h"
#include "app/audio/AudioRecorder.h"
#include "app/files/AppPaths.h"
#include "platform/fake/FakeAccessibilityTrust.h"
#include "platform/fake/FakeAudioInput.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeFileOpener.h"
#include "platform/fake/FakeInputVolume.h"
#include "platform/fake/FakeKeyListener.h"
#include "platform/fake/FakeLoginItem.h"
#include "platform/fake/FakeSleepMonitor.h"
#include "platform/fake/FakeSystemBeep.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QQuickItem>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quillvoce {
namespace {

using test::FakeInsertion;
using test::FakeOverlay;

// The installed tray icons in an icon theme of the test's own, so that the tray icon shows its name.
class InstalledIcons {
  public:
    // The theme's search paths and name are global to the process, so the old ones are kept for
    // the destructor to put back.
    InstalledIcons() : searchPaths_(QIcon::themeSearchPaths()), themeName_(QIcon::themeName()) {
        QDir(dir_.path()).mkpath(QStringLiteral("hicolor/symbolic/apps"));
        QFile index(dir_.filePath(QStringLiteral("hicolor/index.theme")));
        index.open(QIODevice::WriteOnly);
        // Qt takes a folder for an icon theme only with an index.theme that lists its directories;
        // the scalable entry from 8 to 512 lets one SVG serve any size the tray asks for in that
        // range.
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
                    "[symbolic/apps]\nMinSize=8\nSize=16\nMaxSize=512\nType=Scalable\n");
        index.close();
        for (const char* name :
             {"quillvoce-idle-symbolic", "quillvoce-recording-symbolic", "quillvoce-transcribing-symbolic"}) {
            QFile::copy(
                QStringLiteral(":/qt/qml/Quillvoce/Ui/icons/%1.svg").arg(QLatin1String(name)),
                dir_.filePath(QStringLiteral("hicolor/symbolic/apps/%1.svg").arg(QLatin1String(name))));
        }
        QIcon::setThemeSearchPaths({dir_.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ~InstalledIcons() {
        QIcon::setThemeName(themeName_);
        QIcon::setThemeSearchPaths(searchPaths_);
    }

  private:
    QTemporaryDir dir_;
    QStringList searchPaths_;
    QString themeName_;
};

// A web service that takes connections and counts them; it answers nothing, so every check fails.
class CountingWebService {
  public:
    // Listening without a port lets the system pick a free one, which address() then puts in the
    // URL. Connections are counted as they are accepted, before any TLS handshake, and closed at
    // once.
    CountingWebService() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                socket->close();
                socket->deleteLater();
            }
        });
    }
    QString address() const { return QStringLiteral("https://127.0.0.1:%1/").arg(server_.serverPort()); }
    int connections = 0;

  private:
    QTcpServer server_;
};

// The shell with the program's services on fakes of the desktop: a keyboard the test types on, a
// microphone the test speaks into, a stand-in recogniser, the floating card and the destination as fakes,
// the web service counting its requests, and time on the test's two clocks (the event loop's and the one
// that counts sleep).
class Rig {
  public:
    // `wayland`: the shell runs in a Wayland session.
    explicit Rig(bool wayland = false)
        : models(modelsDirectory(), defaults, test::TestModels::catalog()), engine(standIn.program(), 4) {
        // Set before the update service and the shell exist, so that their checks go to the
        // counting service from the first one.
        defaults.setValue(QStringLiteral("serverURL"), web.address());
        auto listener = std::make_unique<FakeKeyListener>();
        // The hotkey service takes over the listener on the next line; this pointer stays for
        // typing keys and is valid as long as that service lives.
        keys = listener.get();
        hotkeys = std::make_unique<HotkeyService>(std::move(listener), time, time, &sleep);
        updates = std::make_unique<UpdateService>(defaults, opener, calendar);
        shell = std::make_unique<ApplicationShell>(ApplicationShell::Services{
            .preferences = preferences,
            .engine = engine,
            .models = models,
            .hotkeys = *hotkeys,
            .updates = *updates,
            .trust = trust,
            .microphone = *input,
            .loginItem = loginItem,
            .timers = time,
            .calendarTimers = calendar,
            .setupState = setupState,
            .waylandSession = wayland,
            .history = &history,
            .makeCoordinator =
                [this] {
                    // Runs when the shell asks for its coordinator; until then insertion is null.
                    // Both fakes are handed over to the coordinator, and the raw pointer is kept
                    // so that tests can read what was inserted and slow it down.
                    auto overlayFake = std::make_unique<FakeOverlay>();
                    auto insertionFake = std::make_unique<FakeInsertion>();
                    insertion = insertionFake.get();
                    return std::make_unique<SessionCoordinator>(SessionCoordinator::Services{
                        engine, models, preferences, defaults, trust, bell, clipboard, time, time, volume,
                        std::make_unique<AudioRecorder>(input), std::move(insertionFake),
                        std::move(overlayFake), &sleep, &history});
                },
            .makeSetupWindow =
                [this](SessionCoordinator& coordinator, std::function<void()> done) {
                    // Counts each request for a window, even one that fails to load; setupWindow
                    // is set only on success, and the window itself goes to the caller.
                    ++setupWindowsMade;
                    Result<std::unique_ptr<SetupWindow>> window = SetupWindow::load(
                        preferences, engine, models, coordinator, *updates, setupState, std::move(done));
                    if (window.hasValue()) {
                        setupWindow = window.value().get();
                    }
                    return window;
                },
        });
    }

    // A set-up that is complete in each of the five things the launch looks at.
    void completeSetUp() {
        preferences.setOnboardingDone(true);
        test::TestModels::install(modelsDirectory(), WhisperModel::base);
        models.refresh();
        models.select(WhisperModel::base);
        trust.trusted = true;
        volume->sources["mic"] = SourceVolume{"mic", 0.5f, true};
        volume->defaultName = "mic";
    }

    QString modelsDirectory() const { return dir.filePath(QStringLiteral("Models")); }

    // Chooses the menu line titled `title` as the tray shows it, in a submenu where `submenu` is given.
    bool choose(const QString& title, const QString& submenu = {}) {
        QMenu* menu = &shell->trayIcon()->menu();
        // Emitting aboutToShow stands in for opening the menu, which is when its lines are brought
        // up to date.
        emit menu->aboutToShow();
        if (!submenu.isEmpty()) {
            QMenu* found = nullptr;
            for (QAction* action : menu->actions()) {
                // Matched by its start because some submenu titles also show the current choice,
                // as in "Model: " followed by a name; if several match, the last is used.
                if (action->menu() != nullptr && action->text().startsWith(submenu)) {
                    found = action->menu();
                }
            }
            if (found == nullptr) {
                return false;
            }
            menu = found;
        }
        for (QAction* action : menu->actions()) {
            // A disabled line counts as not found, so a test that chooses it fails instead of
            // triggering nothing.
            if (action->text() == title && action->isEnabled()) {
                action->trigger();
                return true;
            }
        }
        return false;
    }

    // A dictation of `seconds` of speech through the coordinator, to its end.
    void dictate(double seconds = 1.0) {
        SessionCoordinator& coordinator = shell->coordinator();
        coordinator.toggle(false);
        speak(seconds);
        coordinator.toggle(false);
        time.advance(0);
        test::eventually([&] { return coordinator.phase() == SessionPhase::idle; });
    }

    void speak(double seconds) {
        // A tone of 440 Hz at a tenth of full scale, 16000 samples a second: one second gives
        // 16000 samples, and sample 9 is already near the peak, 0.1 * sin(1.555), or about 0.1.
        const auto frames = static_cast<std::size_t>(std::llround(seconds * 16000));
        std::vector<float> samples(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            samples[i] =
                0.1f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 16000));
        }
        input->deliver(samples);
        QCoreApplication::processEvents();
    }

    // Members are built in this order and destroyed in reverse: the directory comes first because
    // the files and stores below lie in it, and the shell last so that it goes before the services
    // it uses.
    QTemporaryDir dir;
    DefaultsDatabase defaults{dir.filePath(QStringLiteral("defaults.json"))};
    PreferencesStore preferences{defaults};
    DefaultsDatabase historyFile{dir.filePath(QStringLiteral("history.json"))};
    DictationHistory history{historyFile, preferences};
    test::WhisperStandIn standIn{QStringLiteral("printf 'Hello world.' > \"$out.txt\"")};
    ModelStore models;
    WhisperCLIEngine engine;
    test::ManualTime time;
    test::ManualTime calendar;
    CountingWebService web;
    FakeFileOpener opener;
    FakeAccessibilityTrust trust;
    FakeSystemBeep bell;
    FakeClipboard clipboard;
    FakeSleepMonitor sleep;
    FakeLoginItem loginItem;
    std::shared_ptr<FakeAudioInput> input = std::make_shared<FakeAudioInput>();
    std::shared_ptr<FakeInputVolume> volume = std::make_shared<FakeInputVolume>();
    SetupLiveState setupState{volume, trust, defaults};
    FakeKeyListener* keys = nullptr;
    std::unique_ptr<HotkeyService> hotkeys;
    std::unique_ptr<UpdateService> updates;
    FakeInsertion* insertion = nullptr;
    int setupWindowsMade = 0;
    SetupWindow* setupWindow = nullptr;
    std::unique_ptr<ApplicationShell> shell;
};

// Runs the application's own event loop, as the program does, with `during` done in it; true when the
// shell quit it before the guard time.
bool quitsInItsLoop(const std::function<void()>& during, int guardSeconds = 10) {
    // Queued with a zero delay, so that it runs once exec() is going; a quit called before the
    // loop starts would be lost. The guard ends the loop with code 1 and a quit with 0, which
    // tells the two apart.
    QTimer::singleShot(0, during);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(guardSeconds * 1000);
    return QCoreApplication::exec() == 0;
}

TEST(ApplicationShell, LaunchPurgesLeftoversChecksForUpdatesAndRepeatsEverySixHoursOfCalendarTime) {
    Rig rig;
    rig.completeSetUp();
    const QString leftover = AppPaths::temporaryRoot() + QStringLiteral("/leftover");
    ASSERT_TRUE(QDir().mkpath(leftover));
    rig.shell->launch();
    EXPECT_FALSE(QDir(leftover).exists());
    EXPECT_EQ(rig.keys->startCalls, 1) << "the shortcuts start";
    ASSERT_TRUE(test::eventually([&] { return rig.web.connections == 1; })) << "a check at launch";

    // The repeat counts the time the machine sleeps, not the event loop's time.
    rig.time.advance(21600);
    // A condition that is never met keeps the event loop running for the full second, so that an
    // unwanted connection would have time to arrive.
    test::eventually([] { return false; }, 1);
    EXPECT_EQ(rig.web.connections, 1);
    // A tenth of a second short of six hours gives nothing; the next 0.1 reaches 21600 and brings
    // the second check.
    rig.calendar.advance(21599.9);
    test::eventually([] { return false; }, 1);
    EXPECT_EQ(rig.web.connections, 1);
    rig.calendar.advance(0.1);
    EXPECT_TRUE(test::eventually([&] { return rig.web.connections == 2; }));
    EXPECT_EQ(rig.setupWindowsMade, 0) << "set up: no settings window";
}

TEST(ApplicationShell, OpensTheSettingsWindowWhenAnyOfTheFiveThingsOfTheSetUpIsMissing) {
    // Each entry takes one thing away from a complete set-up, before launch() looks at it, so the
    // window can only be due to that one.
    const std::vector<std::pair<const char*, std::function<void(Rig&)>>> missing{
        {"first run", [](Rig& rig) { rig.preferences.setOnboardingDone(false); }},
        {"no model", [](Rig& rig) { rig.models.uninstall(WhisperModel::base); }},
        {"no recogniser", [](Rig& rig) { QFile::remove(rig.standIn.program()); }},
        {"no accessibility", [](Rig& rig) { rig.trust.trusted = false; }},
        {"no microphone", [](Rig& rig) { rig.input->format.reset(); }},
    };
    for (const auto& [name, take] : missing) {
        SCOPED_TRACE(name);
        Rig rig;
        rig.completeSetUp();
        take(rig);
        rig.shell->launch();
        EXPECT_EQ(rig.setupWindowsMade, 1);
        ASSERT_NE(rig.setupWindow, nullptr);
        EXPECT_TRUE(rig.setupWindow->isVisible());
    }
}

TEST(ApplicationShell, TheTrayIconFollowsThePhaseAndAShortcutInTheSettingsWindowIsATestDictation) {
    // Made before the Rig so that the theme is in place when the tray icon is looked up, and put
    // back only after the shell is gone.
    const InstalledIcons icons;
    Rig rig;
    rig.completeSetUp();
    rig.shell->launch();
    const auto iconName = [&] { return rig.shell->trayIcon()->icon().name(); };
    const auto toolTip = [&] { return rig.shell->trayIcon()->toolTip(); };
    EXPECT_EQ(iconName(), QStringLiteral("quillvoce-idle-symbolic"));
    EXPECT_EQ(toolTip(), QStringLiteral("Quillvoce"));
    SessionCoordinator& coordinator = rig.shell->coordinator();
    coordinator.toggle(false);
    // Read straight after toggle(), without running the event loop: a change of phase has to reach
    // the tray at once.
    EXPECT_EQ(iconName(), QStringLiteral("quillvoce-recording-symbolic"));
    EXPECT_EQ(toolTip(), QStringLiteral("Quillvoce\nRecording\u2026"));
    rig.speak(1.0);
    coordinator.toggle(false);
    EXPECT_EQ(iconName(), QStringLiteral("quillvoce-transcribing-symbolic"));
    EXPECT_EQ(toolTip(), QStringLiteral("Quillvoce\nTranscribing\u2026"));
    ASSERT_TRUE(test::eventually([&] { return coordinator.phase() == SessionPhase::idle; }));
    EXPECT_EQ(iconName(), QStringLiteral("quillvoce-idle-symbolic"));
    // How it ended, where no card may have shown it.
    EXPECT_EQ(toolTip(), QStringLiteral("Quillvoce\nLast dictation: Notes \u00b7 Inserted in Notes"));
    EXPECT_EQ(rig.insertion->inserted, std::vector{QStringLiteral("Hello world.")});

    // Control-Alt-Space while the settings window has the keyboard: the text goes to its test area.
    rig.shell->showSetup();
    ASSERT_TRUE(test::eventually([&] { return rig.setupWindow->isActive(); }));
    // Only Space is typed; Control and Alt come as its held modifiers, which is enough for the
    // shortcut. The first chord starts the recording and the second ends it.
    const auto chord = [&rig] {
        rig.keys->type(KeyEvent{Key::space, true, false, true, {Key::control, Key::alt}, rig.time.uptime()});
        rig.keys->type(KeyEvent{Key::space, false, false, true, {Key::control, Key::alt}, rig.time.uptime()});
    };
    chord();
    ASSERT_TRUE(test::eventually([&] { return coordinator.phase() == SessionPhase::recording; }));
    rig.speak(1.0);
    chord();
    ASSERT_TRUE(test::eventually([&] { return coordinator.phase() == SessionPhase::idle; }));
    EXPECT_EQ(rig.setupState.testText(), QStringLiteral("Hello world."));
    EXPECT_EQ(rig.insertion->inserted.size(), 1u) << "nothing pasted elsewhere";
}

// An item of the settings window by its name.
QQuickItem* windowItem(SetupWindow& window, const QString& name) {
    // A std::function because the lambda calls itself. It searches depth first through the visual
    // children, returns the first match, and gives null when no item has the name.
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == name) {
            return item;
        }
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = find(child)) {
                return found;
            }
        }
        return nullptr;
    };
    return find(window.rootObject());
}

TEST(ApplicationShell, TheSettingsWindowsTestButtonWaitsWhileADictationIsTranscribedOrPasted) {
    Rig rig;
    rig.completeSetUp();
    rig.shell->launch();
    rig.shell->showSetup();
    QQuickItem* button = windowItem(*rig.setupWindow, QStringLiteral("test-button"));
    ASSERT_NE(button, nullptr);
    SessionCoordinator& coordinator = rig.shell->coordinator();
    EXPECT_TRUE(button->isEnabled());

    // The recogniser takes half a second, the destination as long to read the text.
    QFile recogniser(rig.standIn.program());
    ASSERT_TRUE(recogniser.open(QIODevice::Append));
    recogniser.write("sleep 0.5\n");
    recogniser.close();
    rig.insertion->delayMs = 500;
    coordinator.toggle(false);
    EXPECT_TRUE(button->isEnabled()) << "recording: the button stops it";
    rig.speak(1.0);
    coordinator.toggle(false);
    ASSERT_EQ(coordinator.phase(), SessionPhase::transcribing);
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(test::eventually([&] { return coordinator.phase() == SessionPhase::inserting; }));
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(test::eventually([&] { return coordinator.phase() == SessionPhase::idle; }));
    EXPECT_TRUE(button->isEnabled());
}

TEST(ApplicationShell, TheSettingsWindowReadsTheDesktopEverySecondOnlyWhileItIsShown) {
    Rig rig;
    rig.completeSetUp();
    rig.shell->launch();
    rig.shell->showSetup();
    // The trust fake counts how often it is asked, which serves as the measure of readings. Two
    // more are awaited, since a single one could come from opening the window.
    int checks = rig.trust.checks;
    EXPECT_TRUE(test::eventually([&] { return rig.trust.checks >= checks + 2; }, 5)) << "read every second";
    rig.setupWindow->hide();
    checks = rig.trust.checks;
    // Three full seconds would hold about three readings if the window still took one every
    // second.
    test::eventually([] { return false; }, 3);
    EXPECT_EQ(rig.trust.checks, checks) << "hidden, it reads nothing";
}

TEST(ApplicationShell, TheSettingsWindowSaysWhenTheMicrophonesVolumeCannotBeSet) {
    Rig rig;
    rig.completeSetUp();
    rig.shell->launch();
    rig.shell->showSetup();
    QQuickItem* unavailable = windowItem(*rig.setupWindow, QStringLiteral("volume-unavailable"));
    ASSERT_NE(unavailable, nullptr);
    // The volume fake has a source named "mic", so the line is hidden at first; the default name
    // set further down has no source behind it and makes the line appear.
    ASSERT_TRUE(test::eventually([&] { return !unavailable->isVisible(); }));
    EXPECT_EQ(unavailable->property("text").toString(),
              QStringLiteral("Input volume is unavailable for the current microphone."));
    rig.volume->defaultName = "none";
    EXPECT_TRUE(test::eventually([&] { return unavailable->isVisible(); }, 5)) << "seen at the next reading";
}

// In a Wayland session whose keyboards cannot be read, the menu offers the lines that bind the shortcuts
// in sway, and copies them, one per line, for the chosen key and mode.
TEST(ApplicationShell, CopiesTheDesktopBindingsInAWaylandSessionWithoutKeys) {
    Rig rig(true);
    // Set before launch(), where the listener is started; with that failing, the Wayland session
    // has no keys to listen to.
    rig.keys->startable = false;
    rig.completeSetUp();
    rig.preferences.setDictationKey(DictationKey::pause);
    rig.shell->launch();
    ASSERT_TRUE(rig.choose(QStringLiteral("Copy Bindings"), QStringLiteral("Bindings for sway")));
    // Pause gets two lines, one for its press and one for its release, which fits holding the key
    // to speak; repeats are kept out of the start line.
    EXPECT_EQ(rig.clipboard.text(), "bindsym --no-repeat Pause exec quillvoce start\n"
                                    "bindsym --release Pause exec quillvoce stop\n"
                                    "bindsym --no-repeat Ctrl+Alt+space exec quillvoce toggle\n"
                                    "bindsym Ctrl+Alt+Escape exec quillvoce cancel\n");
}

// The menu reads the history when it opens, also what another process kept meanwhile.
TEST(ApplicationShell, TheRecentMenuCopiesTheChosenDictation) {
    Rig rig;
    rig.completeSetUp();
    rig.shell->launch();
    rig.dictate();
    // A second database on the same file, with memory of its own: the entry can reach the menu
    // only if the rig's history reads the file again.
    DefaultsDatabase otherProcess(rig.historyFile.filePath());
    DictationHistory(otherProcess, rig.preferences)
        .add("Tom & Jerry", "Text Editor", DictationOutcome::pasted);

    ASSERT_TRUE(rig.choose(QStringLiteral("Hello world. \u00b7 just now"), QStringLiteral("Recent")));
    EXPECT_EQ(rig.clipboard.text(), "Hello world.");
    // Shown with its "&", not as a key's mark.
    ASSERT_TRUE(rig.choose(QStringLiteral("Tom && Jerry \u00b7 just now"), QStringLiteral("Recent")));
    EXPECT_EQ(rig.clipboard.text(), "Tom & Jerry");
}

TEST(ApplicationShell, EachMenuLineCallsItsService) {
    Rig rig;
    rig.completeSetUp();
    rig.shell->launch();
    SessionCoordinator& coordinator = rig.shell->coordinator();

    // The line's title follows the phase, Start Recording when idle and Stop Recording while
    // recording, so finding it is itself a check.
    ASSERT_TRUE(rig.choose(QStringLiteral("Start Recording")));
    EXPECT_EQ(coordinator.phase(), SessionPhase::recording);
    ASSERT_TRUE(rig.choose(QStringLiteral("Cancel")));
    EXPECT_EQ(coordinator.phase(), SessionPhase::idle);
    ASSERT_TRUE(rig.choose(QStringLiteral("Start Recording")));
    rig.speak(1.0);
    ASSERT_TRUE(rig.choose(QStringLiteral("Stop Recording")));
    ASSERT_TRUE(test::eventually([&] { return coordinator.phase() == SessionPhase::idle; }));
    // Replaces what is on the clipboard, so that the text found afterwards must come from the menu
    // line.
    rig.clipboard.copyFromElsewhere({{"text/plain", "something else"}});
    ASSERT_TRUE(rig.choose(QStringLiteral("Copy Last Transcript")));
    EXPECT_EQ(rig.clipboard.text(), "Hello world.");

    ASSERT_TRUE(rig.choose(QStringLiteral("Deutsch"), QStringLiteral("Language")));
    EXPECT_EQ(rig.preferences.recognitionLanguage(), RecognitionLanguage::german);
    ASSERT_TRUE(rig.choose(QStringLiteral("Left"), QStringLiteral("Indicator")));
    EXPECT_EQ(rig.preferences.side(), OverlaySide::left);
    ASSERT_TRUE(rig.choose(QStringLiteral("Use Right Ctrl Key")));
    EXPECT_FALSE(rig.preferences.fnEnabled());
    ASSERT_TRUE(rig.choose(QStringLiteral("Use Right Ctrl Key")));
    EXPECT_TRUE(rig.preferences.fnEnabled());
    ASSERT_TRUE(rig.choose(QStringLiteral("Press to start and stop"), QStringLiteral("Right Ctrl: ")));
    EXPECT_EQ(rig.preferences.fnMode(), FnMode::toggle);

    test::TestModels::install(rig.modelsDirectory(), WhisperModel::small);
    rig.models.refresh();
    ASSERT_TRUE(rig.choose(QStringLiteral("Quillvoce S"), QStringLiteral("Model: ")));
    EXPECT_EQ(rig.models.selected(), WhisperModel::small);

    ASSERT_TRUE(rig.choose(QStringLiteral("Open at Login")));
    EXPECT_TRUE(rig.loginItem.enabled);
    ASSERT_TRUE(rig.choose(QStringLiteral("Open at Login")));
    EXPECT_FALSE(rig.loginItem.enabled);
    // A failure is told in a box of its own, which the menu's line does not wait for.
    rig.loginItem.failure = "The login item could not be saved: Permission denied.";
    ASSERT_TRUE(rig.choose(QStringLiteral("Open at Login")));
    // Looks for the box right after the click without running the event loop, and gives an empty
    // text when none is visible.
    const auto box = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* message = qobject_cast<QMessageBox*>(widget);
                message != nullptr && message->isVisible()) {
                return message->text();
            }
        }
        return QString();
    };
    EXPECT_EQ(box(), QStringLiteral("The login item could not be saved: Permission denied."));
    EXPECT_FALSE(rig.loginItem.enabled);

    EXPECT_EQ(rig.setupWindowsMade, 0);
    ASSERT_TRUE(rig.choose(QStringLiteral("Settings\u2026")));
    EXPECT_EQ(rig.setupWindowsMade, 1);
    EXPECT_TRUE(rig.setupWindow->isVisible());
    rig.setupWindow->hide();
    const int connections = rig.web.connections;
    ASSERT_TRUE(rig.choose(QStringLiteral("Check for Updates\u2026")));
    EXPECT_TRUE(rig.setupWindow->isVisible()) << "the window where the answer shows";
    EXPECT_EQ(rig.setupWindowsMade, 1) << "made once, shown again";
    EXPECT_TRUE(test::eventually([&] { return rig.web.connections == connections + 1; }));

    EXPECT_TRUE(quitsInItsLoop([&rig] { rig.choose(QStringLiteral("Quit Quillvoce")); }));
}

TEST(ApplicationShell, QuittingCancelsARecordingAndLetsAPasteUnderWayFinishFirst) {
    Rig rig;
    rig.completeSetUp();
    rig.shell->launch();
    SessionCoordinator& coordinator = rig.shell->coordinator();
    coordinator.toggle(false);
    EXPECT_TRUE(quitsInItsLoop([&rig] { rig.shell->quit(); }));
    EXPECT_EQ(coordinator.phase(), SessionPhase::idle) << "the recording was cancelled";

    rig.insertion->delayMs = 800;
    coordinator.toggle(false);
    rig.speak(1.0);
    coordinator.toggle(false);
    ASSERT_TRUE(test::eventually([&] { return coordinator.phase() == SessionPhase::inserting; }));
    // Quit is asked while the paste still has up to 800 ms to go; the loop has to stay alive for
    // it, well inside the guard's ten seconds.
    EXPECT_TRUE(quitsInItsLoop([&rig] { rig.shell->quit(); }));
    EXPECT_EQ(coordinator.phase(), SessionPhase::idle) << "the loop ended only after the paste";
    // One text only: the cancelled recording left nothing.
    EXPECT_EQ(rig.insertion->inserted, std::vector{QStringLiteral("Hello world.")});
}

} // namespace
} // namespace quillvoce
