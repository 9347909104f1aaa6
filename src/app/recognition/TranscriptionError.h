#pragma once

#include "app/runtime/Error.h"

#include <QString>

namespace quillvoce {

// The failures of the recogniser run.
enum class TranscriptionError { failed = 1, helperMissing };

template <> struct ErrorDomainOf<TranscriptionError> {
    static constexpr ErrorDomain value = ErrorDomain::transcription;
};

// The sentence shown to the user. `failed` appends `detail`, the recogniser's last diagnostic line.
QString description(TranscriptionError error, const QString& detail = {});

// The `failed` error with its detail.
Error transcriptionFailed(const QString& detail);

} // namespace quillvoce
