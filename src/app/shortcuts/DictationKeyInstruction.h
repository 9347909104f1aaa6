#pragma once

#include "app/settings/DictationKey.h"
#include "app/settings/FnMode.h"

#include <QString>

namespace quillvoce {

// How to dictate with the chosen key in the chosen mode, in the settings window's light markup (the key's
// name between double asterisks is shown bold): "Hold **Right Ctrl** while you speak. Release **Right
// Ctrl** to transcribe."
QString dictationKeyInstruction(FnMode mode, DictationKey key);

} // namespace quillvoce
