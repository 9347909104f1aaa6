#include "shell/Application.h"

#include "app/audio/AudioRecorder.h"
#include "app/control/RemoteControl.h"
#include "app/dictation/SessionCoordinator.h"
#include "app/files/AppPaths.h"
#include "app/recognition/StandardRecognition.h"
#include "app/runtime/CoreBridge.h"
#include "app/runtime/InterruptHandler.h"
#include "app/runtime/QtTimerSource.h"
#include "app/runtime/SystemClock.h"
#include "app/settings/DefaultsDatabase.h"
#include "app/settings/PreferencesStore.h"
#include "platform/linux/logind/LogindSleepMonitor.h"
#include "platform/linux/pulse/PulseAudioInput.h"
#include "platform/linux/pulse/PulseInputVolume.h"
#include "platform/linux/pulse/PulseServer.h"
#include "platform/linux/qt/QtClipboard.h"
#include "shell/InstanceHandOver.h"
#include "shell/InterimDesktop.h"

#include <QGuiApplication>
#include <QTextStream>

namespace quillvoce {

int runApplication(int argc, char** argv) {
    // Without any display the program still serves the command line's toggle and cancel.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Quillvoce"));
    application.setQuitOnLastWindowClosed(false);

    RemoteControl remote;
    if (const std::optional<int> status = handOverToARunningInstance(remote)) {
        return *status;
    }

    AppPaths::purgeTemp();

    DefaultsDatabase& defaults = DefaultsDatabase::standard();
    PreferencesStore& preferences = PreferencesStore::shared();
    StandardRecognition recognition;
    SystemClock clock;
    QtTimerSource timers;
    // Capture and volume share one connection to the sound server.
    const auto soundServer = std::make_shared<pulse::PulseServer>();
    auto input = std::make_shared<pulse::PulseAudioInput>(soundServer);
    auto volume = std::make_shared<pulse::PulseInputVolume>(soundServer);
    QtClipboard clipboard;
    NothingToTrust trust;
    TerminalBell bell;
    LogindSleepMonitor sleep;

    SessionCoordinator coordinator(SessionCoordinator::Services{
        recognition.engine, recognition.models, preferences, defaults, trust, bell, clipboard, clock, timers,
        volume, std::make_unique<AudioRecorder>(input), std::make_unique<ClipboardOnlyInsertion>(clipboard),
        std::make_unique<ConsoleOverlay>(), &sleep});
    coordinator.needsSetup = [] {
        QTextStream(stderr)
            << "Quillvoce: the set-up is incomplete, and the settings window is not assembled "
               "yet; the README says what to do."
            << Qt::endl;
    };

    remote.onToggle = [&] { return coordinator.toggle(false).value_or(QString()); };
    remote.onCancel = [&] { return coordinator.cancel().value_or(QString()); };
    remote.onActivate = [] {
        QTextStream(stderr) << "Quillvoce is already running (the settings window is not assembled yet)."
                            << Qt::endl;
    };
    remote.phase = [&] { return CoreBridge::rawText(coordinator.phase()); };
    remote.lastOutcome = [&] { return coordinator.lastOutcome().value_or(QString()); };
    remote.lastTranscript = [&] { return coordinator.lastTranscript().value_or(QString()); };

    // Quitting cancels what can be cancelled; a paste under way is let finish first.
    const InterruptHandler interrupt([&](int) {
        if (coordinator.machine().isCancellable()) {
            coordinator.cancel();
        }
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
