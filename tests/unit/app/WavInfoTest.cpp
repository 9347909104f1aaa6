/*
 * Checks the duration read from WAV files, both well-formed and damaged. Each case builds the
 * bytes of a file in memory, writes them to a temporary directory and asks for the duration by
 * path. A format that gives no duration, a broken header or a path that is no readable regular
 * file must give an empty optional, whereas a valid file without samples gives 0.0.
 */
#include "app/audio/WavInfo.h"

#include "TestWav.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace quillvoce {
namespace {

using test::TestWav;

struct DurationCase {
    std::string name;
    TestWav wav;
    std::optional<double> seconds;
};

// Every case starts from 24000 frames, which at the recorder's 16000 frames a second last 1.5 s.
// The change is a plain function pointer, so the lambdas passed here cannot capture anything.
TestWav with(void (*change)(TestWav&)) {
    TestWav wav;
    wav.frames = 24000;
    change(wav);
    return wav;
}

// The duration is whole frames divided by the sample rate, limited by both the declared data size
// and the bytes present. A declared 16000 bytes hold 8000 frames of 2 bytes, hence 0.5 s, although
// the file has 24000 frames.
const DurationCase durationCases[] = {
    {"Recorder16kMono16Bit", with([](TestWav&) {}), 1.5},
    {"FloatStereo", with([](TestWav& w) {
         w.formatTag = 3;
         w.channels = 2;
         w.sampleRate = 44100;
         w.bitsPerSample = 32;
         w.frames = 44100;
     }),
     1.0},
    {"Extensible24BitSixChannels", with([](TestWav& w) {
         w.subFormat = 1;
         w.channels = 6;
         w.sampleRate = 48000;
         w.bitsPerSample = 24;
     }),
     0.5},
    {"ExtensibleFloat", with([](TestWav& w) {
         w.subFormat = 3;
         w.bitsPerSample = 32;
     }),
     1.5},
    {"EightBitAt8k", with([](TestWav& w) {
         w.bitsPerSample = 8;
         w.sampleRate = 8000;
     }),
     3.0},
    {"OddSizedChunksBeforeData", with([](TestWav& w) {
         // RIFF pads chunks of odd size to an even one. These bodies have 5 and 3 bytes, so a
         // reader that ignores the padding misses the data chunk.
         w.chunksBeforeData = TestWav::chunk("LIST", "INFOx") + TestWav::chunk("junk", "abc");
     }),
     1.5},
    {"DataBeforeFormat", with([](TestWav& w) { w.dataBeforeFormat = true; }), 1.5},
    {"DataSizeBeyondTheFile", with([](TestWav& w) { w.declaredDataBytes = 10'000'000; }), 1.5},
    {"DataSizeOfAStreamingWriter", with([](TestWav& w) { w.declaredDataBytes = 0xFFFFFFFF; }), 1.5},
    {"DataSizeSmallerThanTheSamples", with([](TestWav& w) { w.declaredDataBytes = 16000; }), 0.5},
    {"PartialLastFrameIsNotCounted", with([](TestWav& w) {
         // With the size unknown, the bytes present count: 48000 of samples and one extra, which
         // is half a frame and is dropped.
         w.declaredDataBytes = 0xFFFFFFFF;
         w.trailing = "x";
     }),
     1.5},
    {"NoSamples", with([](TestWav& w) { w.frames = 0; }), 0.0},
    {"CompressedFormat", with([](TestWav& w) { w.formatTag = 2; }), std::nullopt},
    {"ExtensibleCompressedFormat", with([](TestWav& w) { w.subFormat = 2; }), std::nullopt},
    {"NoSampleRate", with([](TestWav& w) { w.sampleRate = 0; }), std::nullopt},
    {"NoChannels", with([](TestWav& w) { w.channels = 0; }), std::nullopt},
    {"NoBlockAlign", with([](TestWav& w) { w.blockAlign = 0; }), std::nullopt},
};

class WavInfoTest : public testing::Test {
  protected:
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // Each call replaces the previous file. The stream is closed on return, so the bytes are on
    // disk before the caller reads them.
    QString writeBytes(const QByteArray& bytes) const {
        const QString file = path(QStringLiteral("Aufnahme ü.wav"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        return file;
    }

    QTemporaryDir dir;
};

TEST_F(WavInfoTest, DurationFromTheHeaderAndTheSamplesPresent) {
    for (const DurationCase& c : durationCases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> seconds = WavInfo::duration(writeBytes(c.wav.bytes()));
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (c.seconds) {
            EXPECT_DOUBLE_EQ(*seconds, *c.seconds);
        }
    }
}

TEST_F(WavInfoTest, WhatIsNoWavFileHasNoDuration) {
    const QByteArray wav = with([](TestWav&) {}).bytes();
    QByteArray shortFormat = wav;
    // Byte 16 is the low byte of the format chunk's little-endian size, after 12 bytes of RIFF
    // header and the 4 of the chunk's name.
    shortFormat[16] = 14; // the format chunk claims 14 bytes

    const std::pair<const char*, QByteArray> cases[] = {
        {"Empty", QByteArray()},
        {"CutInTheRiffHeader", wav.left(10)},
        {"HeaderOnly", wav.left(12)},
        {"CutInTheFormatChunk", wav.left(30)},
        {"NoDataChunk", wav.left(36)},
        {"NotRiff", QByteArray("RIFX") + wav.mid(4)},
        {"NotWave", wav.left(8) + "AVI " + wav.mid(12)},
        {"FormatChunkTooShort", shortFormat},
        {"Text", QByteArray("Grüße, this is not audio at all.\n")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WavInfo::duration(writeBytes(bytes)), std::nullopt);
    }
}

TEST_F(WavInfoTest, WhatIsNotARegularFileHasNoDuration) {
    const QString pipe = path(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening the pipe would block: no writer ever comes.
    EXPECT_EQ(WavInfo::duration(pipe), std::nullopt);
    EXPECT_EQ(WavInfo::duration(path(QStringLiteral("missing.wav"))), std::nullopt);
    EXPECT_EQ(WavInfo::duration(dir.path()), std::nullopt);
    EXPECT_EQ(WavInfo::duration(QString()), std::nullopt);
}

TEST_F(WavInfoTest, UnreadableFileHasNoDuration) {
    const QString unreadable = writeBytes(with([](TestWav&) {}).bytes());
    QFile::setPermissions(unreadable, QFile::WriteOwner);
    // A user such as root can read the file in spite of its permissions, and the expectation below
    // would then not hold.
    if (QFile(unreadable).open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "file permissions do not bind this user";
    }
    EXPECT_EQ(WavInfo::duration(unreadable), std::nullopt);
}

} // namespace
} // namespace quillvoce
