#pragma once

#include "platform/SystemBeep.h"

namespace quillvoce {

// Stand-in used by the program until the desktop's own warning sound is wired: the terminal's bell on
// standard error.
class TerminalBell final : public SystemBeep {
  public:
    void beep() override;
};

} // namespace quillvoce
