#include "app/shortcuts/HotkeyService.h"

#include "app/runtime/MainThread.h"
#include "app/runtime/WeakCallback.h"

#include <algorithm>

namespace quillvoce {

namespace {

// Longest press that still counts as a tap: a quick tap in hold mode; in toggle mode any press short of
// a forgotten key.
constexpr double holdModeTapWindow = 0.8;
constexpr double toggleModeTapWindow = 10.0;

// Control-Alt-Space: either Control with Alt, and neither Shift nor Super.
bool isChord(const ModifierSet& held) {
    return (held.contains(Key::control) || held.contains(Key::rightControl)) && held.contains(Key::alt) &&
           !held.contains(Key::shift) && !held.contains(Key::super);
}

} // namespace

HotkeyService::HotkeyService(std::unique_ptr<KeyListener> listener, Clock& clock, TimerSource& timers,
                             SleepMonitor* sleep, QObject* parent)
    : QObject(parent), listener_(std::move(listener)), clock_(clock), sleep_(sleep), holdTimer_(timers) {}

HotkeyService::~HotkeyService() {
    // The listener's thread hands events to this object: it ends first.
    listener_.reset();
    if (sleep_ != nullptr && running_) {
        sleep_->onDidWake = nullptr;
    }
}

bool HotkeyService::start() {
    if (running_) {
        return true;
    }
    KeyListener::Handlers handlers;
    handlers.onKey = [this](const KeyEvent& event) {
        MainThread::post(this, [this, event] { handle(event); });
    };
    handlers.onInterrupted = [this] { MainThread::post(this, [this] { interruptGesture(); }); };
    handlers.onShortcutTaken = [this](Key shortcut, bool taken) {
        MainThread::post(this, [this, shortcut, taken] { shortcutTaken(shortcut, taken); });
    };
    if (!listener_->start(std::move(handlers))) {
        return false;
    }
    running_ = true;
    if (sleep_ != nullptr) {
        // Keys released during sleep are never reported, and keyboards may have changed.
        sleep_->onDidWake = weakCallback(this, [this] {
            interruptGesture();
            listener_->rearm();
        });
    }
    emit runningChanged();
    return true;
}

void HotkeyService::updateEscapeGrab() {
    const bool take = isCancellable();
    if (escapeWanted_ != take) {
        escapeWanted_ = take;
        listener_->takeEscape(take);
    }
}

std::vector<DictationKey> HotkeyService::dictationKeyChoices() const {
    std::vector<DictationKey> choices;
    for (const DictationKey key : allCases<DictationKey>()) {
        if (listener_->canSee(listenerKey(key))) {
            choices.push_back(key);
        }
    }
    return choices;
}

QString HotkeyService::systemFnActionLabel() {
    switch (systemFnAction().value_or(2)) {
    case 0:
        return QStringLiteral("Do Nothing");
    case 1:
        return QStringLiteral("Change Input Source");
    case 3:
        return QStringLiteral("Start Dictation");
    default:
        return QStringLiteral("Show Emoji & Symbols");
    }
}

void HotkeyService::handle(const KeyEvent& event) {
    const DictationKey chosen = dictationKey();
    if (event.key == listenerKey(chosen)) {
        // A held key's repeats change nothing.
        if (!event.autoRepeat) {
            dictationKeyChanged(event, chosen);
        }
        return;
    }
    if (ModifierSet::isModifier(event.key)) {
        if (!event.autoRepeat) {
            otherInput();
        }
        return;
    }
    if (!event.down) {
        return;
    }
    otherInput();
    // Where the listener can take keys, only the presses it took are the shortcuts; elsewhere every one.
    // Escape wanted but held by another application still cancels, though it reaches the application.
    const bool shortcut = event.taken || !listener_->canTakeKeys();
    const bool escapeElsewhere = escapeWanted_.value_or(false) && !escapeTaken_;
    if (event.key == Key::space && shortcut && isChord(event.held)) {
        // Holding the chord repeats it, but it toggles once.
        if (!event.autoRepeat) {
            queue(&HotkeyService::onToggle);
        }
    } else if (event.key == Key::escape && (shortcut || escapeElsewhere) && isCancellable()) {
        queue(&HotkeyService::onCancel);
    }
}

void HotkeyService::dictationKeyChanged(const KeyEvent& event, DictationKey key) {
    if (!fnEnabled()) {
        interruptGesture();
        return;
    }
    if (event.down == fn_.isDown()) {
        return;
    }
    const bool hold = holdToTalk();
    if (event.down) {
        fn_.maxHoldSeconds = hold ? holdModeTapWindow : toggleModeTapWindow;
    }
    const bool otherModifiersHeld = !event.held.without(listenerKey(key)).empty();
    const bool wasHolding = fn_.holding();
    const bool tapped = fn_.fnChanged(event.down, otherModifiersHeld, event.at);
    holdTimer_.cancel();
    if (event.down && !otherModifiersHeld && hold) {
        // Counted from the press itself, however late its event was handled.
        const double age = std::max(0.0, clock_.uptime() - event.at);
        holdTimer_.schedule(std::max(0.0, FnTapDetector::holdDelay - age), [this] {
            if (fn_.beginHold() && onHoldStart) {
                onHoldStart();
            }
        });
    } else if (!event.down && wasHolding) {
        fn_.reset();
        queue(&HotkeyService::onHoldEnd);
    } else if (tapped && !hold) {
        queue(&HotkeyService::onToggle);
    }
}

void HotkeyService::otherInput() {
    holdTimer_.cancel();
    if (fn_.holding()) {
        interruptGesture();
    }
    fn_.otherInput();
}

void HotkeyService::interruptGesture() {
    holdTimer_.cancel();
    const bool wasHolding = fn_.holding();
    fn_.reset();
    if (wasHolding) {
        queue(&HotkeyService::onHoldInterrupted);
    }
}

void HotkeyService::queue(std::function<void()> HotkeyService::*callback) {
    // The callback stored when the task runs, not now.
    MainThread::post(this, [this, callback] {
        if (this->*callback) {
            (this->*callback)();
        }
    });
}

void HotkeyService::shortcutTaken(Key shortcut, bool taken) {
    if (shortcut == Key::escape) {
        escapeTaken_ = taken;
    } else if (chordAvailable_ != taken) {
        chordAvailable_ = taken;
        emit chordAvailableChanged();
    }
}

} // namespace quillvoce
