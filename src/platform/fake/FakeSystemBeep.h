/*
 * Plays no sound; each beep() only raises a counter.
 */
#pragma once

#include "platform/SystemBeep.h"

namespace quillvoce {

class FakeSystemBeep final : public SystemBeep {
  public:
    int beeps = 0;
    void beep() override { ++beeps; }
};

} // namespace quillvoce
