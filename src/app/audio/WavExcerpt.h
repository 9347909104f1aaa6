#pragma once

#include "app/runtime/Result.h"

#include <QString>
#include <cstdint>

namespace quillvoce::WavExcerpt {

// Writes frames [from, to) of a recording that AudioRecorder writes (16-bit mono behind WavWriter's
// header) into a new WAV file at `destination`, replacing one that is there. Reads only what is written
// already, so it serves while the recording goes on; a recording that holds fewer frames gives what it
// holds. Errors: the platform's, for either file.
Result<void> write(const QString& recording, std::int64_t from, std::int64_t to, const QString& destination);

} // namespace quillvoce::WavExcerpt
