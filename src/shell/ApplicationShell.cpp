/*
 * Brings the dictation service up in a fixed order and then carries out what the tray asks for.
 * The coordinator comes first, since the shortcuts, the tray and the settings window all work on
 * it. The tray holds no state of the services: it fetches a snapshot through one callback and
 * sends its commands through another, which end in one switch. The settings window is made on
 * first need and afterwards hidden and shown again. Quitting cancels a session that can be
 * cancelled, but waits for a paste to finish.
 */
#include "shell/ApplicationShell.h"

#include "app/files/AppPaths.h"
#include "app/runtime/CoreBridge.h"
#include "app/runtime/WeakCallback.h"
#include "app/shortcuts/DesktopBindings.h"
#include "shell/SetupChecklist.h"
#include "shell/Shortcuts.h"
#include "ui/ErrorBox.h"

#include <QApplication>
#include <QCoroTask>
#include <QTextStream>

namespace quillvoce {

// The starter is built from services_, not from the parameter, which has been moved from by then.
// That needs services_ to stay declared before hotkeyStarter_ in the class, because members are
// initialised in the order of their declaration.
ApplicationShell::ApplicationShell(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), hotkeyStarter_(services_.hotkeys, services_.timers) {}

// Members are destroyed in reverse order of declaration: settings window, background timer, tray,
// then coordinator. Whatever uses the coordinator has to stay declared after it.
ApplicationShell::~ApplicationShell() = default;

void ApplicationShell::launch() {
    // Done before there is a coordinator, so no dictation of this run can be under way yet.
    AppPaths::purgeTemp();
    // The graphics processors are listed now, so that the first dictation does not wait for them.
    QCoro::connect(services_.engine.recognitionDevice({}), this, [](const std::optional<GraphicsDevice>&) {});
    coordinator_ = services_.makeCoordinator();
    coordinator_->needsSetup = weakCallback(this, [this] { showSetup(); });
    coordinator_->onTestText =
        weakCallback(this, [this](const QString& text) { services_.setupState.appendTestText(text); });
    connectShortcuts(services_.hotkeys, *coordinator_, services_.preferences,
                     weakCallback(
                         this, [this] { return isTesting(); }, false));
    // Comes after the shortcuts are connected, so that the first key press already finds its
    // handlers.
    startHotkeys();

    tray_ = std::make_unique<TrayIcon>(
        weakCallback(
            this, [this] { return menuState(); }, TrayMenuState{}),
        weakCallback(this, [this](TrayCommand command, const QString& value) { run(command, value); }));
    // A missing tray is reported and nothing more. The tray object stays, so the calls and
    // connections below need no check for null.
    if (!tray_->show()) {
        QTextStream(stderr) << "This desktop shows no system tray, so Quillvoce has no icon there; it still "
                               "dictates with its shortcuts and with `quillvoce toggle`. On GNOME the "
                               "AppIndicator extension (gnome-shell-extension-appindicator) adds a tray."
                            << Qt::endl;
    }
    // The connections below report changes alone, so the phase at the start is set by hand.
    tray_->setPhase(SessionPhase::idle);
    // Tied to the tray, which goes before the coordinator when the shell ends.
    connect(coordinator_.get(), &SessionCoordinator::phaseChanged, tray_.get(),
            [tray = tray_.get(), coordinator = coordinator_.get()] { tray->setPhase(coordinator->phase()); });
    connect(coordinator_.get(), &SessionCoordinator::lastOutcomeChanged, tray_.get(),
            [tray = tray_.get(), coordinator = coordinator_.get()] {
                tray->setLastOutcome(coordinator->lastOutcome());
            });

    // The first check runs at once, because the timer fires for the first time after a whole
    // interval: 21600 seconds, or six hours. Whether anything is due is left to the update
    // service.
    runBackgroundChecks();
    backgroundTimer_ =
        services_.calendarTimers.repeating(weakCallback(this, [this] { runBackgroundChecks(); }));
    backgroundTimer_->start(backgroundCheckSeconds);

    // Comes last because showing the settings window needs the coordinator. When the set-up is
    // complete the program starts without a window.
    if (!SetupChecklist::read(services_.preferences, services_.models, services_.engine, services_.trust,
                              services_.microphone)
             .complete()) {
        showSetup();
    }
}

void ApplicationShell::showSetup() {
    if (!setupWindow_) {
        // On failure setupWindow_ stays empty, so the next call tries to load the window again.
        // The callback uses setupWindow_, which is filled in further down, so it must not be
        // called while the window is still loading.
        Result<std::unique_ptr<SetupWindow>> window =
            services_.makeSetupWindow(*coordinator_, weakCallback(this, [this] {
                // The window is hidden rather than destroyed, as it is the one calling here, and
                // it is shown again on the next need. The shortcuts are then asked to start once
                // more, after the attempt at launch.
                setupWindow_->hide();
                startHotkeys();
            }));
        if (!window.hasValue()) {
            QTextStream(stderr) << window.error().description << Qt::endl;
            showErrorBox(window.error().description);
            return;
        }
        setupWindow_ = std::move(window).value();
    }
    setupWindow_->show();
}

void ApplicationShell::startHotkeys() {
    hotkeyStarter_.startHotkeys();
}

void ApplicationShell::runBackgroundChecks() {
    // Not awaited: the task finishes on its own, and ends with the update service.
    services_.updates.checkIfDue();
}

void ApplicationShell::quit() {
    // The pointer is empty until launch, and quitting then ends the loop directly. Cancelling
    // comes before the phase is read below, so that the decision to wait rests on the phase the
    // cancelling left behind.
    if (coordinator_ && coordinator_->machine().isCancellable()) {
        coordinator_->cancel();
    }
    // A paste under way is let finish, so that the user's clipboard comes back first.
    if (!coordinator_ || coordinator_->phase() != SessionPhase::inserting) {
        QCoreApplication::quit();
        return;
    }
    // Phases other than idle are passed over, so the loop ends when the session is really over. A
    // second call to quit during the same paste adds another connection, which just asks the loop
    // to quit again.
    connect(coordinator_.get(), &SessionCoordinator::phaseChanged, this, [this] {
        if (coordinator_->phase() == SessionPhase::idle) {
            QCoreApplication::quit();
        }
    });
}

bool ApplicationShell::isTesting() const {
    // The window's pointer is tested before it is used, since it is empty until the settings are
    // first shown.
    return QGuiApplication::applicationState() == Qt::ApplicationActive && setupWindow_ &&
           setupWindow_->isActive();
}

std::vector<RecentDictation> ApplicationShell::recentDictations() const {
    std::vector<RecentDictation> recent;
    if (services_.history) {
        // Read once, so that all ages count from the same moment. The list holds ages, not times:
        // a record with time 1000, read at 1060, gets 60.
        const std::int64_t now = DictationHistory::currentTime();
        for (const DictationRecord& record : services_.history->records()) {
            recent.push_back({QString::fromStdString(record.text), now - record.time});
        }
    }
    return recent;
}

TrayMenuState ApplicationShell::menuState() {
    const PreferencesStore& preferences = services_.preferences;
    const UpdateService& updates = services_.updates;
    // Built afresh at each call and handed over by value, so the menu shows the services as they
    // are when it asks. The login item is looked up on disk here too, so a switch the user turned
    // in the desktop's settings shows. Needs the coordinator, which launch makes before the tray.
    return TrayMenuState{
        .phase = coordinator_->phase(),
        .cancellable = coordinator_->machine().isCancellable(),
        .lastOutcome = coordinator_->lastOutcome(),
        .hasLastTranscript = coordinator_->lastTranscript().has_value(),
        .recent = recentDictations(),
        .recogniserExecutable = services_.engine.isExecutable(),
        .installedModels = services_.models.installed(),
        .selectedModel = services_.models.selected(),
        .shortcutsRunning = services_.hotkeys.isRunning(),
        .systemFnAction = HotkeyService::systemFnAction(),
        .systemFnActionLabel = HotkeyService::systemFnActionLabel(),
        .language = preferences.recognitionLanguage(),
        .side = preferences.side(),
        .fnEnabled = preferences.fnEnabled(),
        .fnMode = preferences.fnMode(),
        .dictationKeyName = CoreBridge::toQString(displayName(preferences.dictationKey())),
        .dictationKey = preferences.dictationKey(),
        .waylandSession = services_.waylandSession,
        .availableVersion = updates.available()
                                ? std::optional(QString::fromStdString(updates.available()->version))
                                : std::nullopt,
        .openAtLogin = services_.loginItem.isEnabled(),
    };
}

void ApplicationShell::run(TrayCommand command, const QString& value) {
    PreferencesStore& preferences = services_.preferences;
    switch (command) {
    case TrayCommand::none:
        return;
    case TrayCommand::toggleRecording:
        coordinator_->toggle(false);
        return;
    case TrayCommand::cancelSession:
        coordinator_->cancel();
        return;
    case TrayCommand::copyBindings:
        // Joins the bindings for the current mode and key one to a line, with a line end after the
        // last as well, so that text pasted behind them starts on its own line.
        coordinator_->copyToClipboard(
            swayBindings(preferences.fnMode(), preferences.dictationKey()).join(QLatin1Char('\n')) +
            QLatin1Char('\n'));
        return;
    case TrayCommand::copyLast:
        coordinator_->copyLastTranscript();
        return;
    case TrayCommand::copyRecent:
        coordinator_->copyToClipboard(value);
        return;
    case TrayCommand::pickLanguage:
        // The menu sends the choice as raw text. Text that names no known value gives nothing, and
        // the setting stays as it was; the model, the side and the mode below work the same way.
        if (const auto language = CoreBridge::fromRawText<RecognitionLanguage>(value)) {
            preferences.setRecognitionLanguage(*language);
        }
        return;
    case TrayCommand::pickModel:
        if (const auto model = CoreBridge::fromRawText<WhisperModel>(value)) {
            services_.models.select(*model);
        }
        return;
    case TrayCommand::pickSide:
        if (const auto side = CoreBridge::fromRawText<OverlaySide>(value)) {
            preferences.setSide(*side);
        }
        return;
    case TrayCommand::toggleFn:
        // Reverses the setting as it stands now, not as the menu showed it when it was drawn.
        preferences.setFnEnabled(!preferences.fnEnabled());
        return;
    case TrayCommand::pickFnMode:
        if (const auto mode = CoreBridge::fromRawText<FnMode>(value)) {
            preferences.setFnMode(*mode);
        }
        return;
    case TrayCommand::toggleLogin:
        toggleLogin();
        return;
    case TrayCommand::openSetup:
        showSetup();
        return;
    case TrayCommand::checkUpdates:
        // The window was loaded with the same update service that is asked next. If it cannot be
        // loaded, showSetup reports that and returns, and the check goes ahead all the same.
        showSetup();
        services_.updates.check(true);
        return;
    case TrayCommand::installUpdate:
        showSetup();
        services_.updates.install();
        return;
    case TrayCommand::quit:
        quit();
        return;
    }
}

void ApplicationShell::toggleLogin() {
    LoginItem& item = services_.loginItem;
    // Decided from the entry as it is now. One that was switched off in the desktop's settings
    // counts as disabled, so the command enables it.
    const std::optional<std::string> error = item.isEnabled() ? item.disable() : item.enable();
    // A box of its own: the menu whose line called this may be made anew (and its line deleted) while
    // the box is open.
    if (error) {
        showErrorBox(QString::fromStdString(*error));
    }
}

} // namespace quillvoce
