/*
 * Maps each recorder failure to an English sentence, and a value outside the enumerators to a null
 * QString.
 */
#include "app/audio/RecorderError.h"

namespace quillvoce {

QString description(RecorderError error) {
    switch (error) {
    case RecorderError::noInput:
        return QStringLiteral("Microphone unavailable. Check your input device in Sound Settings.");
    case RecorderError::converter:
        return QStringLiteral("Unsupported audio format");
    }
    return {};
}

} // namespace quillvoce
