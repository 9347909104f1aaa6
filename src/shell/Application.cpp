/*
 * Runs the service from the choice of the window platform to the end of the event loop. One
 * function builds the services as its locals and lends them by reference to the shell and to the
 * coordinator the shell has made, so the order of declaration is also the order of lifetimes: what
 * is lent stands above what borrows it. The check for a running instance comes before all of that,
 * so a second start ends without opening the sound server or the desktop's connections. The remote
 * commands are wired last, because they act on the coordinator, which exists once the shell has
 * launched.
 */
#include "shell/Application.h"

#include "app/audio/AudioRecorder.h"
#include "app/control/RemoteControl.h"
#include "app/dictation/SessionCoordinator.h"
#include "app/dictation/TextInsertionService.h"
#include "app/files/AppPaths.h"
#include "app/recognition/StandardRecognition.h"
#include "app/runtime/CalendarTimerSource.h"
#include "app/runtime/CoreBridge.h"
#include "app/runtime/InterruptHandler.h"
#include "app/runtime/QtTimerSource.h"
#include "app/runtime/SystemClock.h"
#include "app/runtime/WorkerThread.h"
#include "app/settings/DefaultsDatabase.h"
#include "app/settings/PreferencesStore.h"
#include "app/shortcuts/HotkeyService.h"
#include "app/updates/UpdateService.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/atspi/AtspiTrust.h"
#include "platform/linux/bell/DesktopBell.h"
#include "platform/linux/notifications/FreedesktopNotifications.h"
#include "platform/linux/logind/LogindSleepMonitor.h"
#include "platform/linux/pulse/PulseAudioInput.h"
#include "platform/linux/pulse/PulseInputVolume.h"
#include "platform/linux/pulse/PulseServer.h"
#include "platform/linux/wayland/WaylandFloatingPanels.h"
#include "platform/linux/x11/X11FloatingPanels.h"
#include "platform/linux/xdg/XdgAutostart.h"
#include "platform/linux/xdg/XdgFileOpener.h"
#include "shell/ApplicationShell.h"
#include "shell/DesktopBackends.h"
#include "shell/InstanceHandOver.h"
#include "shell/Shortcuts.h"
#include "ui/OverlayController.h"

#include <QApplication>
#include <QDBusConnection>
#include <QQuickWindow>
#include <QTextStream>

namespace quillvoce {

int runApplication(int argc, char** argv) {
    // Chosen here unless the user chose; without a display that works the program still serves the
    // command line and dictates.
    qputenv("QT_QPA_PLATFORM", windowPlatformForSession(qgetenv("QT_QPA_PLATFORM").toStdString()).c_str());
    // The overlay card is drawn by the processor: its first frame is on screen sooner, and the program
    // stays smaller, than with a graphics driver loaded for a few small shapes.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // QApplication picks its platform plugin while it is constructed, so the environment variable
    // above has to be set before this line; set later it would have no effect.
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillvoce"));
    // The program lives on without windows: with Qt's default, closing the settings window could
    // end the event loop and with it the dictation service.
    application.setQuitOnLastWindowClosed(false);
    // The compositor calls our windows by the desktop entry's name.
    application.setDesktopFileName(QStringLiteral("com.local.quillvoce"));

    RemoteControl remote;
    // A status means that the hand-over settled this start, and the process ends with it. Without
    // one, this process goes on as the running instance and keeps `remote` to answer later starts
    // and commands.
    if (const std::optional<int> status = handOverToARunningInstance(remote)) {
        return *status;
    }

    DefaultsDatabase& defaults = DefaultsDatabase::standard();
    PreferencesStore& preferences = PreferencesStore::shared();
    // The dictations have a database of their own, apart from the preferences. It is declared
    // before the history that works on it and so outlives it.
    DefaultsDatabase historyFile(DictationHistory::standardFilePath(), QStringLiteral("recent dictations"));
    DictationHistory history(historyFile, preferences);
    StandardRecognition recognition;
    SystemClock clock;
    QtTimerSource timers;
    // The update checks' intervals are meant in calendar time, which goes on while the machine sleeps.
    const SystemClock calendarClock(true);
    // A second timer source beside `timers`: the shell takes its repeating background check from
    // this one, while the dictation services are given the ordinary one.
    CalendarTimerSource calendarTimers;
    // Capture and volume share one connection to the sound server.
    const auto soundServer = std::make_shared<pulse::PulseServer>();
    auto input = std::make_shared<pulse::PulseAudioInput>(soundServer);
    auto volume = std::make_shared<pulse::PulseInputVolume>(soundServer);
    // The desktop: windows, keystrokes and the clipboard through the session's servers, AT-SPI for fields
    // and menus, asked on a worker thread of their own so that an application that hangs cannot freeze us.
    const DesktopBackends desktop = DesktopBackends::forSession(application.desktopFileName().toStdString());
    // Can be dereferenced unchecked, like the other backends further down, because forSession
    // fills in all four of them whatever the session offers.
    Clipboard& clipboard = *desktop.clipboard;
    atspi::AtspiAccessibility accessibility;
    atspi::AtspiTrust trust;
    WorkerThread desktopCalls;
    DesktopBell bell;
    LogindSleepMonitor sleep;
    XdgFileOpener opener;
    // The path of the executable that is running now; it becomes the Exec line when a new
    // autostart entry is written.
    xdg::XdgAutostart loginItem(QCoreApplication::applicationFilePath().toStdString());
    // Null where the X11 panels do not apply, and then the Wayland ones are used. Both this and
    // the platform name below depend on the plugin Qt really loaded, so they must follow the
    // construction of the QApplication.
    const std::unique_ptr<FloatingPanels> x11Panels = x11::X11FloatingPanels::forApplication();
    WaylandFloatingPanels compositedPanels(QGuiApplication::platformName() == QStringLiteral("wayland"));
    // The cast gives both branches the common base type; without it the conditional would have two
    // unrelated class types and not compile.
    FloatingPanels& panels = x11Panels ? *x11Panels : static_cast<FloatingPanels&>(compositedPanels);
    FreedesktopNotifications notifications(QDBusConnection::sessionBus(), application.applicationName(),
                                           application.desktopFileName(), QStringLiteral("quillvoce"));

    HotkeyService hotkeys(sessionKeyListener(), clock, timers, &sleep);
    UpdateService updates(defaults, opener, calendarClock);
    SetupLiveState setupState(volume, trust, defaults);
    // Asked anew at each call, so the answer follows the key listener: it turns false as soon as
    // the listener runs, and it is false outside Wayland.
    setupState.keysOnlyThroughBindings = [&hotkeys] { return isWaylandSession() && !hotkeys.isRunning(); };

    // The services are mostly references to the locals above, and the two factories capture by
    // reference. This holds because the shell is declared after them and is destroyed first.
    ApplicationShell shell(ApplicationShell::Services{
        .preferences = preferences,
        .engine = recognition.engine,
        .models = recognition.models,
        .hotkeys = hotkeys,
        .updates = updates,
        .trust = trust,
        .microphone = *input,
        .loginItem = loginItem,
        .timers = timers,
        .calendarTimers = calendarTimers,
        .setupState = setupState,
        .waylandSession = isWaylandSession(),
        .history = &history,
        .makeCoordinator =
            [&] {
                // The recorder, the insertion service and the overlay are made here and handed
                // over to the coordinator; the other services stay owned by this function. The
                // insertion service gets the same clipboard object as the coordinator.
                return std::make_unique<SessionCoordinator>(SessionCoordinator::Services{
                    recognition.engine, recognition.models, preferences, defaults, trust, bell, clipboard,
                    clock, timers, volume, std::make_unique<AudioRecorder>(input),
                    std::make_unique<TextInsertionService>(TextInsertionService::Desktop{
                        *desktop.windows, accessibility, *desktop.keyboard, clipboard, *desktop.primary,
                        desktopCalls, timers, clock}),
                    std::make_unique<OverlayController>(preferences, timers, panels, &notifications), &sleep,
                    &history});
            },
        .makeSetupWindow =
            [&](SessionCoordinator& coordinator, std::function<void()> done) {
                Result<std::unique_ptr<SetupWindow>> window =
                    SetupWindow::load(preferences, recognition.engine, recognition.models, coordinator,
                                      updates, setupState, std::move(done));
                // A window that failed to load has no frame to remember. The failure is passed on
                // as it is, and the shell reports it.
                if (window.hasValue()) {
                    window.value()->rememberFrameIn(defaults);
                }
                return window;
            },
    });
    shell.launch();
    // Must follow launch, which creates the coordinator; before it this would dereference a null
    // pointer. The shell keeps that one coordinator until it is destroyed, so the reference stays
    // good for the callbacks below.
    SessionCoordinator& coordinator = shell.coordinator();

    // Each reply is the text the coordinator returns, or an empty string where it returns none.
    remote.onToggle = [&] { return coordinator.toggle(false).value_or(QString()); };
    remote.onCancel = [&] { return coordinator.cancel().value_or(QString()); };
    remote.onStart = [&] { return coordinator.holdStarted(false).value_or(QString()); };
    remote.onPasteLast = [&] { return coordinator.pasteLastTranscript().value_or(QString()); };
    // The counterpart of onStart: start begins a hold and stop ends it. Ending a hold returns
    // nothing to report, so the reply is empty.
    remote.onStop = [&] {
        coordinator.holdEnded();
        return QString();
    };
    // Starting Quillvoce again shows the settings window of the one that runs.
    remote.onActivate = [&] { shell.showSetup(); };
    remote.phase = [&] { return CoreBridge::rawText(coordinator.phase()); };
    remote.lastOutcome = [&] { return coordinator.lastOutcome().value_or(QString()); };
    remote.lastTranscript = [&] { return coordinator.lastTranscript().value_or(QString()); };

    // An interrupt takes the same way out as the tray's quit command, so a session is cancelled or
    // a paste finished before the loop ends.
    const InterruptHandler interrupt([&](int) { shell.quit(); });
    QTextStream(stderr)
        << "Quillvoce is running. Dictate with `quillvoce toggle`, cancel with `quillvoce cancel`."
        << Qt::endl;
    const int status = application.exec();

    // Launch does the same purge at its start, which covers an earlier run that ended without
    // getting here.
    AppPaths::purgeTemp();
    return status;
}

} // namespace quillvoce
