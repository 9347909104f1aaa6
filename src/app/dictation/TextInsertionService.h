#pragma once

#include "app/dictation/TextInsertion.h"
#include "app/runtime/BlockingCalls.h"
#include "app/runtime/Clock.h"
#include "app/runtime/TimerSource.h"
#include "platform/Accessibility.h"
#include "platform/ActiveWindow.h"
#include "platform/Clipboard.h"
#include "platform/Keyboard.h"

#include <cstddef>

namespace quillvoce {

// Pastes a dictation's text into the application the user is working in, through the clipboard, and puts
// the user's clipboard back afterwards. Main thread; the requests to other applications (accessibility,
// clipboard reads) run on `calls` so that one that hangs only delays the outcome.
//
// The order of one insertion: the destination (the frontmost application other than Quillvoce, its focused
// field, whether it is a terminal and how that pastes); refusal for a keyboard held by a password prompt or
// a password field; a snapshot of the clipboard; the text (with markers that keep clipboard histories from
// recording it) on the clipboard; the destination again; the application's Edit > Paste item pressed, or
// its paste keys sent once the user's modifier keys are up and only while the focus is still where it
// was; the wait; the user's clipboard put back when nobody else wrote to it meanwhile; the field read
// back. A terminal that pastes the PRIMARY selection gets the text there too, and the user's PRIMARY
// selection back by the same rule.
class TextInsertionService final : public TextInsertion {
  public:
    // The desktop facilities it uses; all must outlive every insertion, also one still finishing after
    // this service has gone.
    struct Desktop {
        ActiveWindow& windows;
        Accessibility& accessibility;
        Keyboard& keyboard;
        Clipboard& clipboard;
        // The PRIMARY selection, which some terminals paste instead of the clipboard.
        Clipboard& primary;
        BlockingCalls& calls;
        TimerSource& timers;
        Clock& clock;
    };

    // The most a clipboard snapshot may hold; a larger clipboard is not put back.
    static constexpr std::size_t snapshotLimit = 67'108'864;
    // The wait between the paste request and putting the user's clipboard back.
    static constexpr double pasteWait = 1.0;
    // How long after the paste request the clipboard may stay ours while the target has not read it.
    static constexpr double readWaitLimit = 5.0;
    // How long a paste keystroke waits for the user to let go of modifier keys.
    static constexpr double modifierWaitLimit = 3.0;

    explicit TextInsertionService(Desktop desktop) : desktop_(desktop) {}

    std::optional<InsertionTarget> captureTarget() override;
    QCoro::Task<Result> insert(QString text, CancellationToken token) override;

  private:
    Desktop desktop_;
};

} // namespace quillvoce
