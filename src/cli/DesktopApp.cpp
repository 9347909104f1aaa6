/*
 * Builds the dictation service, connects it to the session bus and runs it until it is told to
 * quit. Publishing the remote control comes first and decides whether this process becomes the
 * service or hands over to a running one. After that the services are created, the coordinator is
 * built on them, and the remote's callbacks are pointed at the coordinator before the event loop
 * starts. Interrupt signals go through the same coordinator, so a dictation in progress is
 * cancelled or finished before the loop ends.
 */
#include "DesktopApp.h"

#include "InterimDesktop.h"
#include "InterruptHandler.h"
#include "RemoteCommand.h"
#include "app/AppPaths.h"
#include "app/AudioRecorder.h"
#include "app/DefaultsDatabase.h"
#include "app/ModelStore.h"
#include "app/PreferencesStore.h"
#include "app/QtTimerSource.h"
#include "app/RemoteControl.h"
#include "app/SessionCoordinator.h"
#include "app/SystemClock.h"
#include "app/WhisperCLIEngine.h"
#include "platform/linux/logind/LogindSleepMonitor.h"
#include "platform/linux/pulse/PulseAudioInput.h"
#include "platform/linux/pulse/PulseInputVolume.h"

#include <QGuiApplication>
#include <QTextStream>
#include <cstdlib>

namespace quillvoce {

int runDesktopApp(int argc, char** argv) {
    // Without any display the program still serves the command line's toggle and cancel.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // Has to be set before QGuiApplication is constructed, because the constructor loads the
        // platform plugin and ends the program if it finds no display to connect to.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillvoce"));
    application.setQuitOnLastWindowClosed(false);

    RemoteControl remote;
    if (!remote.publish()) {
        // A failed publish is ambiguous: another instance may hold the name, or the bus may be out
        // of reach. If an instance answers the activation, this process leaves with status 0;
        // otherwise it carries on without remote control.
        if (activateRunningInstance()) {
            QTextStream(stdout) << "Quillvoce is already running." << Qt::endl;
            return 0;
        }
        QTextStream(stderr) << "Quillvoce could not reach the session bus; quillvoce toggle and cancel will "
                               "not work."
                            << Qt::endl;
    }

    // Comes after the hand-over, so a process that found a running instance has already returned
    // and does not purge that instance's temporary files.
    AppPaths::purgeTemp();

    DefaultsDatabase& defaults = DefaultsDatabase::standard();
    PreferencesStore& preferences = PreferencesStore::shared();
    WhisperCLIEngine engine(WhisperCLIEngine::defaultExecutable());
    ModelStore models(std::nullopt, defaults);
    SystemClock clock;
    QtTimerSource timers;
    // One input is shared by the desktop services and the recorder, so the microphone permission
    // is asked of the same object that records.
    auto input = std::make_shared<pulse::PulseAudioInput>();
    auto volume = std::make_shared<pulse::PulseInputVolume>();
    InterimDesktopServices desktop(input);
    LogindSleepMonitor sleep;

    // The services above are locals declared earlier, so they are destroyed after the coordinator;
    // the pointer to `sleep` depends on that order.
    SessionCoordinator coordinator(SessionCoordinator::Services{
        engine, models, preferences, defaults, desktop, clock, timers, volume,
        std::make_unique<AudioRecorder>(input), std::make_unique<ClipboardOnlyInsertion>(),
        std::make_unique<ConsoleOverlay>(), &sleep});
    coordinator.needsSetup = [] {
        QTextStream(stderr)
            << "Quillvoce: the set-up is incomplete, and the settings window is not assembled "
               "yet; the README says what to do."
            << Qt::endl;
    };

    remote.onToggle = [&] { coordinator.toggle(false); };
    remote.onCancel = [&] { coordinator.cancel(); };
    remote.onActivate = [] {
        QTextStream(stderr) << "Quillvoce is already running (the settings window is not assembled yet)."
                            << Qt::endl;
    };
    remote.phase = [&] { return coordinator.property("phase").toString(); };
    remote.lastOutcome = [&] { return coordinator.lastOutcome().value_or(QString()); };

    // Quitting cancels what can be cancelled; a paste under way is let finish first.
    const InterruptHandler interrupt([&](int) {
        if (coordinator.machine().isCancellable()) {
            coordinator.cancel();
        }
        // While inserting, quitting waits for the phase to return to idle. In any other phase the
        // cancel above has already been requested and the loop can end now.
        if (coordinator.phase() != SessionPhase::inserting) {
            QGuiApplication::quit();
            return;
        }
        QObject::connect(&coordinator, &SessionCoordinator::phaseChanged, &application, [&] {
            if (coordinator.phase() == SessionPhase::idle) {
                QGuiApplication::quit();
            }
        });
    });
    QTextStream(stderr)
        << "Quillvoce is running. Dictate with `quillvoce toggle`, cancel with `quillvoce cancel`."
        << Qt::endl;
    const int status = application.exec();

    AppPaths::purgeTemp();
    return status;
}

} // namespace quillvoce
