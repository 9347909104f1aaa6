#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>

namespace quillvoce::test {

// A WAV file of silence built byte by byte, with the header fields a test may want to get wrong.
struct TestWav {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 16000;
    std::uint16_t bitsPerSample = 16;
    std::uint32_t frames = 0;
    // Written in the extensible format, whose sub-format carries this tag.
    std::optional<std::uint16_t> subFormat;
    // What the header claims; the real size of the written samples by default.
    std::optional<std::uint32_t> declaredDataBytes;
    // channels × bytes per sample by default.
    std::optional<std::uint16_t> blockAlign;
    // Whole chunks (see chunk()) placed between the format and the data.
    QByteArray chunksBeforeData;
    bool dataBeforeFormat = false;
    // Bytes after the samples, e.g. half a frame.
    QByteArray trailing;

    // A 16-bit mono file of `seconds` at a low rate that keeps it small.
    static TestWav lasting(double seconds, std::uint32_t rate = 1000) {
        TestWav wav;
        wav.sampleRate = rate;
        wav.frames = static_cast<std::uint32_t>(seconds * rate + 0.5);
        return wav;
    }

    // One chunk with its pad byte when the body's size is odd.
    static QByteArray chunk(const char* id, const QByteArray& body) {
        QByteArray bytes(id, 4);
        appendLe(bytes, static_cast<std::uint32_t>(body.size()), 4);
        bytes += body;
        if (body.size() % 2 != 0) {
            bytes += '\0';
        }
        return bytes;
    }

    QByteArray bytes() const {
        const auto align =
            blockAlign.value_or(static_cast<std::uint16_t>(channels * ((bitsPerSample + 7) / 8)));
        QByteArray format;
        appendLe(format, subFormat ? 0xFFFE : formatTag, 2);
        appendLe(format, channels, 2);
        appendLe(format, sampleRate, 4);
        appendLe(format, sampleRate * align, 4);
        appendLe(format, align, 2);
        appendLe(format, bitsPerSample, 2);
        if (subFormat) {
            appendLe(format, 22, 2);
            appendLe(format, bitsPerSample, 2);
            appendLe(format, 0, 4);
            appendLe(format, *subFormat, 2);
            // The rest of the standard KSDATAFORMAT GUID.
            format += QByteArray::fromHex("000000001000800000aa00389b71");
        }
        const QByteArray samples(static_cast<qsizetype>(frames) * align, '\0');
        QByteArray data("data", 4);
        appendLe(data, declaredDataBytes.value_or(static_cast<std::uint32_t>(samples.size())), 4);
        data += samples + trailing;

        QByteArray body = "WAVE";
        body += dataBeforeFormat ? data + chunk("fmt ", format) + chunksBeforeData
                                 : chunk("fmt ", format) + chunksBeforeData + data;
        QByteArray file("RIFF", 4);
        appendLe(file, static_cast<std::uint32_t>(body.size()), 4);
        return file + body;
    }

    bool write(const QString& path) const {
        QFile file(path);
        const QByteArray contents = bytes();
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(contents) == contents.size();
    }

  private:
    static void appendLe(QByteArray& bytes, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    }
};

} // namespace quillvoce::test
