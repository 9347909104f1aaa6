#pragma once

#include "app/control/RemoteControl.h"

#include <optional>

namespace quillvoce {

// Takes the remote control's name for this start, or hands over to the instance that holds it. Answers
// the exit status when this process is to end, before it has touched anything the running instance
// uses: 0 once the running instance took over, 1 (with the reason on stderr) when it could not be
// reached. None when this process is the instance (also without a session bus, said on stderr).
std::optional<int> handOverToARunningInstance(RemoteControl& remote);

} // namespace quillvoce
