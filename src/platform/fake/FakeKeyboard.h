#pragma once

#include "platform/Keyboard.h"

#include <functional>
#include <vector>

namespace quillvoce {

// Records the pastes sent and runs `onSend` for each (the application pasting, say);
// `modifierChecksHeld` answers modifiersHeld() true that many times, then false.
class FakeKeyboard final : public Keyboard {
  public:
    bool secure = false;
    bool canSend = true;
    bool refused = false;
    int modifierChecksHeld = 0;
    // One entry per paste sent.
    std::vector<PasteGesture> pastes;
    std::function<void()> onSend;

    bool secureInputEnabled() override { return secure; }

    bool modifiersHeld() override {
        if (modifierChecksHeld > 0) {
            --modifierChecksHeld;
            return true;
        }
        return false;
    }

    bool refusedByUser() override { return refused; }

    bool sendPaste(PasteGesture gesture) override {
        if (!canSend) {
            return false;
        }
        pastes.push_back(gesture);
        if (onSend) {
            onSend();
        }
        return true;
    }
};

} // namespace quillvoce
