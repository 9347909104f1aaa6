#pragma once

#include "app/settings/DictationKey.h"
#include "app/shortcuts/HotkeyService.h"

#include <string>
#include <vector>

namespace quillvoce::test {

// The hotkey service's callbacks as the test sees them: each appends its name to `calls`, and each
// question answers what the test has set here at the moment it is asked.
struct HotkeyCalls {
    explicit HotkeyCalls(HotkeyService& service) {
        service.onHoldStart = [this] { calls.push_back("holdStart"); };
        service.onHoldEnd = [this] { calls.push_back("holdEnd"); };
        service.onHoldInterrupted = [this] { calls.push_back("holdInterrupted"); };
        service.onToggle = [this] { calls.push_back("toggle"); };
        service.onCancel = [this] { calls.push_back("cancel"); };
        service.isCancellable = [this] { return cancellable; };
        service.fnEnabled = [this] { return enabled; };
        service.holdToTalk = [this] { return holdToTalk; };
        service.dictationKey = [this] { return dictationKey; };
    }
    HotkeyCalls(const HotkeyCalls&) = delete;
    HotkeyCalls& operator=(const HotkeyCalls&) = delete;

    std::vector<std::string> calls;
    bool cancellable = false;
    bool enabled = true;
    bool holdToTalk = true;
    DictationKey dictationKey = DictationKey::rightControl;
};

} // namespace quillvoce::test
