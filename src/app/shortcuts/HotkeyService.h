#pragma once

#include "app/runtime/Clock.h"
#include "app/runtime/DelayedWork.h"
#include "app/runtime/TimerSource.h"
#include "app/settings/DictationKey.h"
#include "core/FnTapDetector.h"
#include "platform/KeyListener.h"
#include "platform/SleepMonitor.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillvoce {

// The global shortcuts: the dictation key held (hold to talk) or tapped (toggle mode), Control-Alt-Space
// in both modes, and Escape while a dictation can be cancelled. Turns the key listener's events into the
// callbacks below; Control-Alt-Space is kept from the focused application always, Escape only while
// `isCancellable` answers true (the owner calls updateEscapeGrab() whenever that may have changed).
//
// Main thread only. Key events come from the listener's thread and are handled here in order; every
// callback is queued and runs as its own main-thread task, never inside the handling of an event.
class HotkeyService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(bool chordAvailable READ chordAvailable NOTIFY chordAvailableChanged)

  public:
    // `sleep` may be null where the system cannot report waking up.
    // `clock` reads the monotonic clock that key events are timed on.
    HotkeyService(std::unique_ptr<KeyListener> listener, Clock& clock, TimerSource& timers,
                  SleepMonitor* sleep, QObject* parent = nullptr);
    ~HotkeyService() override;

    std::function<void()> onHoldStart;
    std::function<void()> onHoldEnd;
    // A hold was broken off by other input, lost key events, a wake from sleep or the key turned off.
    std::function<void()> onHoldInterrupted;
    std::function<void()> onToggle;
    std::function<void()> onCancel;
    std::function<bool()> isCancellable = [] { return false; };
    std::function<bool()> fnEnabled = [] { return true; };
    std::function<bool()> holdToTalk = [] { return true; };
    std::function<DictationKey()> dictationKey = [] { return DictationKey::rightControl; };

    // Starts listening; true when listening (also when it already was). False where the session offers
    // no global key listening; the owner tries again later.
    bool start();
    bool isRunning() const { return running_; }

    // Takes Escape from the focused application while `isCancellable` answers true, gives it back when not.
    void updateEscapeGrab();

    // False while another application holds Control-Alt-Space, which then does not toggle dictation.
    bool chordAvailable() const { return chordAvailable_; }

    // The keys this session can offer as the dictation key (Fn only where a keyboard reports it).
    std::vector<DictationKey> dictationKeyChoices() const;

    // The system's own use of the Fn key, for the warnings that it competes with dictation: Linux has no
    // such setting, so it is always 0 ("Do Nothing").
    static std::optional<int> systemFnAction() { return 0; }
    static QString systemFnActionLabel();

  signals:
    void runningChanged();
    void chordAvailableChanged();

  private:
    void handle(const KeyEvent& event);
    void dictationKeyChanged(const KeyEvent& event, DictationKey key);
    // Any key press or change of another modifier: no clean tap or hold any more.
    void otherInput();
    void interruptGesture();
    void queue(std::function<void()> HotkeyService::*callback);
    void shortcutTaken(Key shortcut, bool taken);

    std::unique_ptr<KeyListener> listener_;
    Clock& clock_;
    SleepMonitor* sleep_;
    FnTapDetector fn_;
    DelayedWork holdTimer_;
    bool running_ = false;
    bool chordAvailable_ = true;
    // What was last asked of the listener for Escape, and what it reported.
    std::optional<bool> escapeWanted_;
    bool escapeTaken_ = false;
};

} // namespace quillvoce
