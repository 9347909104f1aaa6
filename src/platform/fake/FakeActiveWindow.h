#pragma once

#include "platform/ActiveWindow.h"

#include <functional>

namespace quillvoce {

// The frontmost application is whatever the test sets; `onAsk` runs before each answer, so that a test can
// switch applications between two questions.
class FakeActiveWindow final : public ActiveWindow {
  public:
    std::optional<FrontmostApplication> application;
    std::function<void()> onAsk;
    int asks = 0;
    bool seesAll = true;

    std::optional<FrontmostApplication> frontmost() override {
        ++asks;
        if (onAsk) {
            onAsk();
        }
        return application;
    }

    bool seesEveryWindow() override { return seesAll; }
};

} // namespace quillvoce
