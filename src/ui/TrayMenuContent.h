#pragma once

#include "app/models/WhisperModel.h"
#include "app/settings/DictationKey.h"
#include "app/settings/FnMode.h"
#include "app/settings/RecognitionLanguage.h"
#include "core/OverlaySide.h"
#include "core/SessionMachine.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace quillvoce {

// One of the recent dictations as the menu lists it.
struct RecentDictation {
    QString text;
    std::int64_t secondsAgo = 0;
    bool operator==(const RecentDictation&) const = default;
};

// What the tray menu shows, read from the services at the moment it opens.
struct TrayMenuState {
    SessionPhase phase = SessionPhase::idle;
    bool cancellable = false;
    std::optional<QString> lastOutcome;
    bool hasLastTranscript = false;
    // Newest first; the menu lists the first ten.
    std::vector<RecentDictation> recent;
    bool recogniserExecutable = false;
    std::set<WhisperModel> installedModels;
    std::optional<WhisperModel> selectedModel;
    bool shortcutsRunning = false;
    // The system's own use of the Fn key; none when it cannot be read.
    std::optional<int> systemFnAction;
    QString systemFnActionLabel;
    RecognitionLanguage language = RecognitionLanguage::automatic;
    OverlaySide side = OverlaySide::right;
    bool fnEnabled = true;
    FnMode fnMode = FnMode::hold;
    // The dictation key's name, as its menu lines show it ("Right Ctrl").
    QString dictationKeyName;
    DictationKey dictationKey = DictationKey::rightControl;
    // A Wayland session, where no program may hear the keyboard of its own: the keys come from the
    // keyboard devices when they can be read, else through the desktop's bindings of the commands.
    bool waylandSession = false;
    // The version of the newer release, when one is known.
    std::optional<QString> availableVersion;
    bool openAtLogin = false;
};

// The commands of the menu; a choice carries its raw value beside it.
enum class TrayCommand {
    none,
    toggleRecording,
    cancelSession,
    copyLast,
    // Its value is the text to copy.
    copyRecent,
    copyBindings,
    pickLanguage,
    pickModel,
    pickSide,
    toggleFn,
    pickFnMode,
    toggleLogin,
    openSetup,
    checkUpdates,
    installUpdate,
    quit,
};

// One line of the menu. A line without a command is information and is never enabled; a submenu's
// parent line carries the children.
struct TrayMenuEntry {
    enum class Kind { item, separator, submenu };
    Kind kind = Kind::item;
    QString title;
    TrayCommand command = TrayCommand::none;
    QString value;
    bool enabled = true;
    // Set for lines with an on and an off state.
    std::optional<bool> checked;
    // Quit's Control+Q.
    bool quitShortcut = false;
    std::vector<TrayMenuEntry> children;

    bool operator==(const TrayMenuEntry&) const = default;
};

// The whole menu for a state, top to bottom.
std::vector<TrayMenuEntry> trayMenuContent(const TrayMenuState& state);

// The icon's tooltip: the name, and what the dictation is doing or how the last one ended, so that the
// pointer over the icon tells it where no card is shown.
QString trayToolTip(SessionPhase phase, const std::optional<QString>& lastOutcome);

} // namespace quillvoce
