#pragma once

#include <QString>
#include <optional>

// What the header of a WAV file says about its audio.
namespace quillvoce::WavInfo {

// The playing time in seconds of an integer-PCM or floating-point WAV file (also in the extensible
// format), from its format and the audio bytes actually present: a data size that claims more than the
// file holds, as left by a writer that never finished, counts only what is there. None for anything that
// cannot be read as such a file.
std::optional<double> duration(const QString& path);

} // namespace quillvoce::WavInfo
