/*
 * Builds the sentence that tells the user how to dictate, choosing the wording by mode.
 */
#include "app/shortcuts/DictationKeyInstruction.h"

#include "app/runtime/CoreBridge.h"

namespace quillvoce {

QString dictationKeyInstruction(FnMode mode, DictationKey key) {
    const QString name =
        QStringLiteral("**") + CoreBridge::toQString(displayName(key)) + QStringLiteral("**");
    // One arg call fills both places, since it replaces every %1.
    return mode == FnMode::toggle
               ? QStringLiteral("Press %1 once and speak. Press %1 again to transcribe.").arg(name)
               : QStringLiteral("Hold %1 while you speak. Release %1 to transcribe.").arg(name);
}

} // namespace quillvoce
