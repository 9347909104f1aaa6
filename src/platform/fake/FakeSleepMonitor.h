#pragma once

#include "platform/SleepMonitor.h"

namespace quillvoce {

// Sleep that the test announces by calling onWillSleep itself; `holding` tells whether it is held back.
class FakeSleepMonitor final : public SleepMonitor {
  public:
    bool holding = false;
    void holdSleep() override { holding = true; }
    void releaseSleep() override { holding = false; }
};

} // namespace quillvoce
