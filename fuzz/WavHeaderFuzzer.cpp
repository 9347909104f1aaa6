// The WAV header reader on any file: it must not crash, and a duration it gives is a real playing time
// that the file's bytes can hold (at least one byte per frame and one frame per second of sample rate).
#include "FuzzCheck.h"
#include "ScratchFile.h"
#include "app/audio/WavInfo.h"

#include <QString>
#include <cmath>

using namespace quillvoce;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFile file("recording.wav");
    file.write(data, size);
    if (const auto seconds = WavInfo::duration(QString::fromStdString(file.path().string()))) {
        fuzz::require(std::isfinite(*seconds) && *seconds >= 0 && *seconds <= static_cast<double>(size),
                      "a duration the file can hold");
    }
    return 0;
}
