/*
 * Builds the tray's menu and tooltip as plain data from a snapshot of the program's state, without
 * touching any widget. Small helpers make the kinds of line (information, command, tickable
 * choice, separator, submenu), and trayMenuContent appends them in the order in which they appear.
 * Lines are left out, greyed or reworded according to the phase, the session type, the models and
 * the dictation key. The tooltip shares the wording of the busy phases with the menu's first line.
 */
#include "ui/TrayMenuContent.h"

#include "app/runtime/CoreBridge.h"
#include "app/shortcuts/DesktopBindings.h"
#include "core/RecentDictations.h"

#include <algorithm>

namespace quillvoce {

namespace {

using Entry = TrayMenuEntry;

// The command stays at none, so nothing runs from such a line.
Entry information(const QString& title) {
    Entry entry;
    entry.title = title;
    entry.enabled = false;
    return entry;
}

Entry command(const QString& title, TrayCommand action, bool enabled = true) {
    Entry entry;
    entry.title = title;
    entry.command = action;
    entry.enabled = enabled;
    return entry;
}

Entry separator() {
    Entry entry;
    entry.kind = Entry::Kind::separator;
    return entry;
}

// Giving checked a value, even false, makes the line tickable; an entry that leaves it empty gets
// no tick box at all.
Entry choice(const QString& title, TrayCommand action, const QString& value, bool on) {
    Entry entry = command(title, action);
    entry.value = value;
    entry.checked = on;
    return entry;
}

Entry submenu(const QString& title, std::vector<Entry> children) {
    Entry entry;
    entry.kind = Entry::Kind::submenu;
    entry.title = title;
    entry.children = std::move(children);
    return entry;
}

// What a dictation under way is doing; empty when idle.
QString busyLine(SessionPhase phase) {
    switch (phase) {
    case SessionPhase::idle:
        return {};
    case SessionPhase::starting:
    case SessionPhase::recording:
        return QStringLiteral("Recording\u2026");
    case SessionPhase::transcribing:
        return QStringLiteral("Transcribing\u2026");
    case SessionPhase::inserting:
        return QStringLiteral("Inserting\u2026");
    }
    return {};
}

// The order sets the priority: a dictation under way hides any setup trouble, and a missing
// recogniser or model is named before missing shortcuts. With both a model and shortcuts lacking,
// the line reads "Setup required".
QString statusLine(const TrayMenuState& state) {
    if (state.phase != SessionPhase::idle) {
        return busyLine(state.phase);
    }
    if (!state.recogniserExecutable || !state.selectedModel) {
        return QStringLiteral("Setup required");
    }
    return state.shortcutsRunning ? QStringLiteral("Ready") : QStringLiteral("Global shortcuts unavailable");
}

QString sideTitle(OverlaySide side) {
    return side == OverlaySide::left ? QStringLiteral("Left") : QStringLiteral("Right");
}

} // namespace

QString trayToolTip(SessionPhase phase, const std::optional<QString>& lastOutcome) {
    const QString name = QStringLiteral("Quillvoce");
    if (phase != SessionPhase::idle) {
        return name + QLatin1Char('\n') + busyLine(phase);
    }
    return lastOutcome ? name + QStringLiteral("\nLast dictation: ") + *lastOutcome : name;
}

std::vector<TrayMenuEntry> trayMenuContent(const TrayMenuState& state) {
    using CoreBridge::rawText;
    using CoreBridge::toQString;
    std::vector<Entry> menu;
    menu.push_back(information(statusLine(state)));
    // During a dictation the line above tells what is going on, so the previous outcome is held
    // back until the phase is idle again.
    if (state.phase == SessionPhase::idle && state.lastOutcome) {
        menu.push_back(information(QStringLiteral("Last dictation: ") + *state.lastOutcome));
    }
    if (state.waylandSession) {
        // Which way the keys reach Quillvoce; without the keyboard devices, the lines that bind them.
        if (state.shortcutsRunning) {
            menu.push_back(information(QStringLiteral("Keys: read from the keyboards")));
        } else {
            menu.push_back(information(QStringLiteral("Keys: through your desktop\u2019s bindings")));
            std::vector<Entry> bindings;
            // The bindings are shown as greyed lines to read; the Copy Bindings command below them
            // is the one that can be chosen.
            for (const QString& line : swayBindings(state.fnMode, state.dictationKey)) {
                bindings.push_back(information(line));
            }
            bindings.push_back(separator());
            bindings.push_back(command(QStringLiteral("Copy Bindings"), TrayCommand::copyBindings));
            menu.push_back(submenu(QStringLiteral("Bindings for sway"), std::move(bindings)));
        }
    } else if (!state.shortcutsRunning) {
        // Outside Wayland at most one warning appears, and missing shortcuts come first, since the
        // Fn action matters only once shortcuts run. An empty systemFnAction also compares unequal
        // to 0, so an unreadable setting brings up the Fn line too.
        menu.push_back(information(QStringLiteral("\u26a0\ufe0e Allow Accessibility for global shortcuts")));
    } else if (state.fnEnabled && state.systemFnAction != 0) {
        menu.push_back(information(QStringLiteral("\u26a0\ufe0e System Fn action: \u201c") +
                                   state.systemFnActionLabel + QStringLiteral("\u201d")));
    }
    menu.push_back(separator());

    const bool recording = state.phase == SessionPhase::recording;
    // One line serves both directions. It is greyed while starting, transcribing or inserting,
    // when neither a start nor a stop is offered.
    menu.push_back(command(recording ? QStringLiteral("Stop Recording") : QStringLiteral("Start Recording"),
                           TrayCommand::toggleRecording, recording || state.phase == SessionPhase::idle));
    if (state.cancellable) {
        menu.push_back(command(QStringLiteral("Cancel"), TrayCommand::cancelSession));
    }
    // Kept in place and greyed when there is nothing to copy, unlike Cancel, which is left out.
    menu.push_back(
        command(QStringLiteral("Copy Last Transcript"), TrayCommand::copyLast, state.hasLastTranscript));
    if (!state.recent.empty()) {
        std::vector<Entry> recent;
        // The smaller of the two bounds is used: 3 dictations give 3 lines, 12 give the first 10.
        // The list is taken in the order given, so the caller must supply it newest first.
        for (std::size_t i = 0; i < std::min<std::size_t>(state.recent.size(), 10); ++i) {
            const RecentDictation& dictation = state.recent[i];
            Entry line = command(toQString(firstWords(dictation.text.toStdString(), 40)) +
                                     QStringLiteral(" \u00b7 ") + toQString(howLongAgo(dictation.secondsAgo)),
                                 TrayCommand::copyRecent);
            // The title holds a shortened text and the age; the value holds the full text, so that
            // what is copied is not cut.
            line.value = dictation.text;
            recent.push_back(std::move(line));
        }
        menu.push_back(submenu(QStringLiteral("Recent"), std::move(recent)));
    }
    menu.push_back(separator());

    std::vector<Entry> languages;
    // Each language is compared with the one in use, so the tick lands on that line and the others
    // get an empty box. The raw value, not the shown name, is what the command receives.
    for (const RecognitionLanguage language : allCases<RecognitionLanguage>()) {
        languages.push_back(choice(toQString(displayName(language)), TrayCommand::pickLanguage,
                                   rawText(language), language == state.language));
    }
    menu.push_back(
        submenu(QStringLiteral("Language: ") + toQString(displayName(state.language)), std::move(languages)));

    // With no model installed the whole submenu is left out, and the Settings line further down is
    // the way to the setup window.
    if (!state.installedModels.empty()) {
        std::vector<Entry> models;
        // Walking all models and testing each for being installed gives the lines the order of
        // allCases, whatever order the set has.
        for (const WhisperModel model : allCases<WhisperModel>()) {
            if (state.installedModels.contains(model)) {
                models.push_back(choice(toQString(displayName(model)), TrayCommand::pickModel, rawText(model),
                                        model == state.selectedModel));
            }
        }
        models.push_back(separator());
        models.push_back(command(QStringLiteral("Download Models\u2026"), TrayCommand::openSetup));
        // With models installed but none selected the title ends in "None" and no line is ticked,
        // because an empty selection equals no model.
        menu.push_back(submenu(QStringLiteral("Model: ") + (state.selectedModel
                                                                ? toQString(displayName(*state.selectedModel))
                                                                : QStringLiteral("None")),
                               std::move(models)));
    }

    std::vector<Entry> sides;
    for (const OverlaySide side : allCases<OverlaySide>()) {
        sides.push_back(choice(sideTitle(side), TrayCommand::pickSide, rawText(side), side == state.side));
    }
    menu.push_back(submenu(QStringLiteral("Indicator: ") + sideTitle(state.side), std::move(sides)));

    Entry useFn = command(QStringLiteral("Use %1 Key").arg(state.dictationKeyName), TrayCommand::toggleFn);
    // Set even when the key is off, so that the line keeps its tick box.
    useFn.checked = state.fnEnabled;
    menu.push_back(useFn);
    // The modes have meaning only while the dictation key is in use, so their submenu disappears
    // when it is turned off.
    if (state.fnEnabled) {
        std::vector<Entry> modes;
        for (const FnMode mode : allCases<FnMode>()) {
            modes.push_back(choice(toQString(displayName(mode)), TrayCommand::pickFnMode, rawText(mode),
                                   mode == state.fnMode));
        }
        menu.push_back(
            submenu(state.dictationKeyName + QStringLiteral(": ") + toQString(displayName(state.fnMode)),
                    std::move(modes)));
    }
    menu.push_back(information(QStringLiteral("Ctrl+Alt+Space to toggle \u00b7 Esc to cancel")));
    menu.push_back(separator());

    Entry login = command(QStringLiteral("Open at Login"), TrayCommand::toggleLogin);
    login.checked = state.openAtLogin;
    menu.push_back(login);
    menu.push_back(command(QStringLiteral("Settings\u2026"), TrayCommand::openSetup));
    // One of the two lines is shown: a known newer release replaces the check with its
    // installation.
    if (state.availableVersion) {
        menu.push_back(
            command(QStringLiteral("Install Quillvoce ") + *state.availableVersion + QStringLiteral("\u2026"),
                    TrayCommand::installUpdate));
    } else {
        menu.push_back(command(QStringLiteral("Check for Updates\u2026"), TrayCommand::checkUpdates));
    }
    Entry quit = command(QStringLiteral("Quit Quillvoce"), TrayCommand::quit);
    // Marks the line for the menu builder, which attaches the platform's standard quit key.
    quit.quitShortcut = true;
    menu.push_back(quit);
    return menu;
}

} // namespace quillvoce
