#pragma once

#include "TestLoop.h"
#include "app/dictation/TextInsertionService.h"
#include "app/runtime/QtTimerSource.h"
#include "app/runtime/SystemClock.h"
#include "app/runtime/WorkerThread.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/x11/X11ActiveWindow.h"
#include "platform/linux/x11/XTestKeyboard.h"
#include "platform/linux/x11/XcbClipboard.h"

#include <memory>
#include <optional>

namespace quillvoce::test {

// The insertion service on the real desktop backends, as the program wires it.
struct RealDesktop {
    x11::X11ActiveWindow windows;
    x11::XTestKeyboard keyboard;
    x11::XcbClipboard clipboard;
    x11::XcbClipboard primary{"PRIMARY"};
    atspi::AtspiAccessibility accessibility;
    WorkerThread calls;
    QtTimerSource timers;
    SystemClock clock;
    TextInsertionService service{
        TextInsertionService::Desktop{windows, accessibility, keyboard, clipboard, primary, calls, timers, clock}};

    // Runs one insertion to its end with the event loop turning; none when it never ends.
    std::optional<TextInsertion::Result> insert(const QString& text, int guardSeconds = 30) {
        auto result = std::make_shared<std::optional<TextInsertion::Result>>();
        service.insert(text, {}).then([result](TextInsertion::Result answer) { *result = answer; });
        eventually([&] { return result->has_value(); }, guardSeconds);
        return *result;
    }
};

} // namespace quillvoce::test
