/*
 * Works out a WAV file's playing time by walking its RIFF chunks until both the format and the
 * data chunk have been seen, in either order. parseFormat accepts or rejects the format chunk, and
 * duration divides the audio bytes present by the frame size and the sample rate. The audio itself
 * is not read, only chunk headers and the format's body.
 */
#include "app/audio/WavInfo.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdint>

namespace quillvoce::WavInfo {

namespace {

constexpr std::uint16_t pcmTag = 1;
constexpr std::uint16_t floatTag = 3;
constexpr std::uint16_t extensibleTag = 0xFFFE;
constexpr qint64 riffHeaderBytes = 12;
constexpr qint64 chunkHeaderBytes = 8;
constexpr qint64 plainFormatBytes = 16;
// The extensible format's sub-format GUID starts with the actual format tag, at this offset.
constexpr qint64 extensibleFormatBytes = 40;
constexpr qint64 subFormatOffset = 24;

// Little-endian whatever the host's byte order; the caller makes sure that at + 1 lies inside the
// array.
std::uint16_t le16(const QByteArray& bytes, qint64 at) {
    const auto byte = [&](qint64 i) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]));
    };
    return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
}

std::uint32_t le32(const QByteArray& bytes, qint64 at) {
    return le16(bytes, at) | static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}

struct Format {
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
};

// Needs the 16 plain bytes, or 40 for the extensible tag, whose actual tag is then read at offset
// 24. A zero sample rate or block size is refused because duration divides by both.
std::optional<Format> parseFormat(const QByteArray& chunk) {
    if (chunk.size() < plainFormatBytes) {
        return std::nullopt;
    }
    std::uint16_t tag = le16(chunk, 0);
    if (tag == extensibleTag) {
        if (chunk.size() < extensibleFormatBytes) {
            return std::nullopt;
        }
        tag = le16(chunk, subFormatOffset);
    }
    const std::uint16_t channels = le16(chunk, 2);
    const Format format{le32(chunk, 4), le16(chunk, 12)};
    if ((tag != pcmTag && tag != floatTag) || channels == 0 || format.sampleRate == 0 ||
        format.blockAlign == 0) {
        return std::nullopt;
    }
    return format;
}

} // namespace

std::optional<double> duration(const QString& path) {
    // Only regular files: opening a pipe or a device could block.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const qint64 size = file.size();
    const QByteArray riff = file.read(riffHeaderBytes);
    if (riff.size() != riffHeaderBytes || !riff.startsWith("RIFF") || riff.mid(8) != "WAVE") {
        return std::nullopt;
    }
    // The RIFF size is not trusted: writers that stream leave it wrong. The chunks are walked to the end.
    std::optional<Format> format;
    std::optional<qint64> dataBytes;
    qint64 offset = riffHeaderBytes;
    // Each turn moves on by at least the 8 header bytes, so the walk ends even when chunks declare
    // a size of 0.
    while (offset + chunkHeaderBytes <= size && !(format && dataBytes)) {
        if (!file.seek(offset)) {
            return std::nullopt;
        }
        const QByteArray header = file.read(chunkHeaderBytes);
        if (header.size() != chunkHeaderBytes) {
            return std::nullopt;
        }
        const QByteArray id = header.left(4);
        const qint64 declared = le32(header, 4);
        const qint64 body = offset + chunkHeaderBytes;
        if (id == "fmt " && !format) {
            format = parseFormat(file.read(std::min(declared, extensibleFormatBytes)));
            if (!format) {
                return std::nullopt;
            }
        } else if (id == "data" && !dataBytes) {
            // Capped by what follows the chunk header: a declared 4294967295 in a file of 32044
            // bytes with its body at 44 counts as 32000.
            dataBytes = std::min(declared, size - body);
        }
        // Chunks of odd size are followed by a pad byte.
        offset = body + declared + (declared & 1);
    }
    if (!format || !dataBytes) {
        return std::nullopt;
    }
    // The integer division drops an incomplete last frame: 32001 bytes in blocks of 2 are 16000
    // frames, 1 second at 16000 Hz.
    return static_cast<double>(*dataBytes / format->blockAlign) / format->sampleRate;
}

} // namespace quillvoce::WavInfo
