#pragma once

#include "app/dictation/SessionCoordinator.h"
#include "app/models/ModelStore.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/runtime/Timer.h"
#include "app/runtime/TimerSource.h"
#include "app/settings/PreferencesStore.h"
#include "app/shortcuts/HotkeyService.h"
#include "app/shortcuts/HotkeyStarter.h"
#include "app/updates/UpdateService.h"
#include "platform/AccessibilityTrust.h"
#include "platform/AudioInput.h"
#include "platform/LoginItem.h"
#include "ui/TrayIcon.h"
#include "ui/setup/SetupLiveState.h"
#include "ui/setup/SetupWindow.h"

#include <QObject>
#include <functional>
#include <memory>

namespace quillvoce {

// The running application: launches the dictation service (the coordinator, the shortcuts, the tray icon
// and its menu, the background update checks, the settings window when the set-up is incomplete), carries
// out the menu's commands, and ends it all on quit. Main thread only; every callback it hands to another
// object holds it weakly.
class ApplicationShell : public QObject {

  public:
    static constexpr double backgroundCheckSeconds = 21600.0;

    struct Services {
        PreferencesStore& preferences;
        WhisperCLIEngine& engine;
        ModelStore& models;
        HotkeyService& hotkeys;
        UpdateService& updates;
        AccessibilityTrust& trust;
        AudioInput& microphone;
        LoginItem& loginItem;
        TimerSource& timers;
        // For the background checks' repeat, meant in calendar time: timers that count the time the
        // machine sleeps.
        TimerSource& calendarTimers;
        // The settings window's live state, which also shows the text of test dictations.
        SetupLiveState& setupState;
        // A Wayland session (see TrayMenuState::waylandSession).
        bool waylandSession;
        // The recent dictations the tray lists; none where they are not kept.
        DictationHistory* history;
        // Called once, at launch.
        std::function<std::unique_ptr<SessionCoordinator>()> makeCoordinator;
        // Called on the first need of the settings window, and again on the next need when the window could
        // not be loaded; the window calls `done` when the user is done.
        std::function<Result<std::unique_ptr<SetupWindow>>(SessionCoordinator& coordinator,
                                                           std::function<void()> done)>
            makeSetupWindow;
    };

    explicit ApplicationShell(Services services, QObject* parent = nullptr);
    ~ApplicationShell() override;

    // The launch sequence; runs once.
    void launch();
    // Makes the settings window on first use and brings it to the front. A window that cannot be loaded
    // (a Qt module missing from the system) is reported on standard error and in a message box, and
    // leaves the rest of the program running.
    void showSetup();
    void startHotkeys();
    void runBackgroundChecks();
    // Cancels what can be cancelled and ends the event loop, after a paste under way has finished.
    void quit();

    // Present once launched.
    SessionCoordinator& coordinator() { return *coordinator_; }
    TrayIcon* trayIcon() { return tray_.get(); }

  private:
    // True when a shortcut should start a test dictation: Quillvoce is the active application and the
    // settings window has the keyboard.
    bool isTesting() const;
    TrayMenuState menuState();
    std::vector<RecentDictation> recentDictations() const;
    void run(TrayCommand command, const QString& value);
    void toggleLogin();

    Services services_;
    HotkeyStarter hotkeyStarter_;
    std::unique_ptr<SessionCoordinator> coordinator_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<Timer> backgroundTimer_;
    std::unique_ptr<SetupWindow> setupWindow_;
};

} // namespace quillvoce
