/*
 * Picks the key listener for the session and wires the hotkey service to the dictation. Gestures
 * go from the service through its callbacks into the coordinator; the other way, a phase change
 * makes the service look at its Escape grab again. The preferences are read inside the callbacks
 * and not copied at connection, so each call sees the present settings.
 */
#include "shell/Shortcuts.h"

#include "app/runtime/CoreBridge.h"
#include "app/runtime/WeakCallback.h"
#include "app/shortcuts/DictationKeyInstruction.h"
#include "platform/linux/evdev/EvdevKeyListener.h"
#include "platform/linux/x11/X11KeyListener.h"

#include <QTextStream>

namespace quillvoce {

namespace {

// The markup's bold marks mean nothing on a terminal.
QString plain(QString text) {
    return text.remove(QStringLiteral("**"));
}

} // namespace

bool isWaylandSession() {
    // The session type decides first. Without "wayland" there, a Wayland display counts only while
    // DISPLAY is unset or empty: with no session type, DISPLAY=":0" and
    // WAYLAND_DISPLAY="wayland-0", the answer is false and the X11 listener is used.
    return qgetenv("XDG_SESSION_TYPE") == "wayland" ||
           (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

std::unique_ptr<KeyListener> sessionKeyListener() {
    if (isWaylandSession()) {
        return std::make_unique<evdev::EvdevKeyListener>();
    }
    return std::make_unique<x11::X11KeyListener>();
}

void connectShortcuts(HotkeyService& hotkeys, SessionCoordinator& coordinator, PreferencesStore& preferences,
                      std::function<bool()> isTesting) {
    // `isTesting` is copied into the lambda and asked when the gesture comes, so one connection
    // serves both test and real dictations.
    hotkeys.onToggle =
        weakCallback(&coordinator, [&coordinator, isTesting] { coordinator.toggle(isTesting()); });
    hotkeys.onHoldStart =
        weakCallback(&coordinator, [&coordinator, isTesting] { coordinator.holdStarted(isTesting()); });
    hotkeys.onHoldEnd = weakCallback(&coordinator, [&coordinator] { coordinator.holdEnded(); });
    hotkeys.onHoldInterrupted = weakCallback(&coordinator, [&coordinator] { coordinator.holdInterrupted(); });
    hotkeys.onCancel = weakCallback(&coordinator, [&coordinator] { coordinator.cancel(); });
    hotkeys.isCancellable = weakCallback(
        &coordinator, [&coordinator] { return coordinator.machine().isCancellable(); }, false);
    hotkeys.fnEnabled = weakCallback(
        &coordinator, [&preferences] { return preferences.fnEnabled(); }, true);
    // Every mode other than `toggle` counts as hold to talk, so a mode added to FnMode would count
    // as one too.
    hotkeys.holdToTalk = weakCallback(
        &coordinator, [&preferences] { return preferences.fnMode() != FnMode::toggle; }, true);
    // This answer needs no coordinator, so it has no weak guard. `preferences` is held by
    // reference here and in the lambdas around it, and must outlive the calls.
    hotkeys.dictationKey = [&preferences] { return preferences.dictationKey(); };

    // Whether a dictation can be cancelled depends on the phase, so the grab has to be looked at
    // again at each change; otherwise Escape could stay taken from other applications after a
    // dictation has ended.
    QObject::connect(&coordinator, &SessionCoordinator::phaseChanged, &hotkeys,
                     &HotkeyService::updateEscapeGrab);
    QObject::connect(&hotkeys, &HotkeyService::runningChanged, &hotkeys, [&preferences] {
        QTextStream(stderr) << plain(
                                   dictationKeyInstruction(preferences.fnMode(), preferences.dictationKey()))
                            << " Press Esc to cancel." << Qt::endl;
    });
    // Silent while the chord is available. The key named instead is the one set at the moment of
    // the signal.
    QObject::connect(&hotkeys, &HotkeyService::chordAvailableChanged, &hotkeys, [&hotkeys, &preferences] {
        if (!hotkeys.chordAvailable()) {
            QTextStream(stderr)
                << "Another application uses Control-Alt-Space, so it does not start dictation; use "
                << CoreBridge::toQString(displayName(preferences.dictationKey())) << " instead." << Qt::endl;
        }
    });
}

} // namespace quillvoce
