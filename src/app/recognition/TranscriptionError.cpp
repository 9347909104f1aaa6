/*
 * Words the recogniser's failures for the user and wraps the one that carries a detail as an Error
 * in the transcription domain.
 */
#include "app/recognition/TranscriptionError.h"

namespace quillvoce {

QString description(TranscriptionError error, const QString& detail) {
    switch (error) {
    case TranscriptionError::failed:
        return QStringLiteral("Transcription failed: ") + detail;
    case TranscriptionError::helperMissing:
        return QStringLiteral("Reinstall Quillvoce to restore its speech engine.");
    }
    // Reached only by a value that is not one of the enumerators.
    return {};
}

Error transcriptionFailed(const QString& detail) {
    return Error(ErrorDomain::transcription, static_cast<int>(TranscriptionError::failed),
                 description(TranscriptionError::failed, detail));
}

} // namespace quillvoce
