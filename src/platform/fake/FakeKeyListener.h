#pragma once

#include "platform/KeyListener.h"

#include <vector>

namespace quillvoce {

// A keyboard the test types on: `type` hands an event to the handlers as the real listener's thread
// would. `startable` says whether start() succeeds; what the owner asked for is recorded.
class FakeKeyListener final : public KeyListener {
  public:
    bool start(Handlers newHandlers) override {
        ++startCalls;
        if (!startable) {
            return false;
        }
        if (!started) {
            handlers = std::move(newHandlers);
            started = true;
        }
        return true;
    }
    bool canTakeKeys() const override { return takesKeys; }
    bool canSee(Key key) const override { return key != Key::fn || seesFn; }
    void takeEscape(bool take) override { escapeRequests.push_back(take); }
    void rearm() override { ++rearms; }

    void type(const KeyEvent& event) const { handlers.onKey(event); }

    bool startable = true;
    bool takesKeys = true;
    bool seesFn = false;
    bool started = false;
    int startCalls = 0;
    int rearms = 0;
    std::vector<bool> escapeRequests;
    Handlers handlers;
};

} // namespace quillvoce
