#pragma once

#include "app/settings/DictationKey.h"
#include "app/settings/FnMode.h"

#include <QStringList>

namespace quillvoce {

// The lines of sway's configuration that give Quillvoce its shortcuts where the compositor lets no program
// hear keys of its own (sway and the other wlroots desktops that read the same configuration): the
// dictation key held (press starts, release stops) or pressed to start and stop, per `mode`;
// Control+Alt+Space to start and stop; Control+Alt+Escape to cancel (a binding of Escape alone would take it
// from every application). Fn has no key of its own there: its lines are left out.
QStringList swayBindings(FnMode mode, DictationKey key);

} // namespace quillvoce
