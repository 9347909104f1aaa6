/*
 * Checks the WAV files that the recorder's writer produces, byte by byte and as SoX reads them.
 * Samples go in as floats in one or more writes and must come out as 16-bit mono at 16000 Hz. The
 * header has to be right after each write and not only after closing, so some tests read the file
 * while the writer is still open. Failures to open are reported as system error numbers, with 0
 * for success.
 */
#include "app/audio/WavWriter.h"

#include "SoxReader.h"

#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace quillvoce {
namespace {

using test::SoxReader;

class WavWriterTest : public testing::Test {
  protected:
    std::string path(const char* name) const { return (directory.path() + "/" + name).toStdString(); }

    static std::vector<unsigned char> bytesOf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    QTemporaryDir directory;
};

// Reads a little-endian number of up to 4 bytes by going from the highest byte down. The caller
// must make sure that the bytes exist, as nothing here checks the range.
std::uint32_t le(const std::vector<unsigned char>& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

TEST_F(WavWriterTest, WritesA16kMono16BitPcmFileWithFinalSizes) {
    const std::string file = path("Aufnahme-Übung.wav");
    WavWriter writer;
    ASSERT_EQ(writer.open(file), 0);
    ASSERT_TRUE(writer.write(std::vector<float>(1000, 0.25f)));
    ASSERT_TRUE(writer.write(std::vector<float>(234, -0.25f)));
    writer.close();

    const auto bytes = bytesOf(file);
    // Two writes of 1000 and 234 samples follow one header of 44 bytes, so the file has 44 + 2468
    // = 2512 bytes. Stopping here on a mismatch keeps the reads below inside the vector.
    ASSERT_EQ(bytes.size(), 44u + 2 * 1234);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    const struct {
        std::size_t offset;
        int width;
        std::uint32_t value;
    } fields[] = {
        {4, 4, 36 + 2 * 1234}, // RIFF size
        {16, 4, 16},           // format chunk size
        {20, 2, 1},            // PCM
        {22, 2, 1},            // channels
        {24, 4, 16000},        // sample rate
        {28, 4, 32000},        // bytes per second
        {32, 2, 2},            // block alignment
        {34, 2, 16},           // bits per sample
        {40, 4, 2 * 1234},     // data size
    };
    // The RIFF size leaves out its own 8 leading bytes: 2512 - 8 = 2504, which is 36 + 2468. Bytes
    // per second are 16000 frames of 2 bytes.
    for (const auto& field : fields) {
        EXPECT_EQ(le(bytes, field.offset, field.width), field.value) << "at offset " << field.offset;
    }

    const auto wav = SoxReader::read(file);
    ASSERT_TRUE(wav) << "sox cannot read the file";
    EXPECT_EQ(wav->sampleRate, 16000);
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->bits, 16);
    EXPECT_EQ(wav->encoding, "Signed Integer PCM");
    EXPECT_EQ(wav->samples, 1234);
}

TEST_F(WavWriterTest, RoundsSamplesAndClipsThemToFullScale) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // A sample is scaled by 32768, rounded to the nearest step and clipped. 1.0 would become
    // 32768, one more than 16 bits can hold, and is stored as 32767, while -1.0 fits exactly. NaN
    // has no place in the range and becomes silence.
    const struct {
        float sample;
        std::int16_t stored;
    } cases[] = {
        {0.0f, 0},           {0.5f, 16384},
        {-0.5f, -16384},     {1.0f, 32767},
        {-1.0f, -32768},     {1.5f, 32767},
        {-3.0f, -32768},     {infinity, 32767},
        {-infinity, -32768}, {nan, 0},
        {1.4f / 32768, 1},   {1.6f / 32768, 2},
        {-1.6f / 32768, -2}, {32766.6f / 32768, 32767},
    };
    std::vector<float> samples;
    for (const auto& c : cases) {
        samples.push_back(c.sample);
    }
    const std::string file = path("clip.wav");
    WavWriter writer;
    ASSERT_EQ(writer.open(file), 0);
    ASSERT_TRUE(writer.write(samples));
    writer.close();

    const auto wav = SoxReader::read(file);
    ASSERT_TRUE(wav);
    // The loop below indexes both lists together, so their lengths must agree first.
    ASSERT_EQ(wav->pcm.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(wav->pcm[i], cases[i].stored) << "sample " << cases[i].sample;
    }
}

// A process killed mid-recording never closes its file: what is on disk after each write must already
// be a complete file.
TEST_F(WavWriterTest, FileIsCompleteAfterEveryWriteWithoutClosing) {
    const std::string file = path("unfinished.wav");
    WavWriter writer;
    ASSERT_EQ(writer.open(file), 0);
    std::int64_t expected = 0;
    // The totals after each round are 0, 320, 321 and 4417. The write of nothing shows that a bare
    // header is already a readable file.
    for (const std::size_t count : {0u, 320u, 1u, 4096u}) {
        ASSERT_TRUE(writer.write(std::vector<float>(count, 0.1f)));
        expected += static_cast<std::int64_t>(count);
        const auto wav = SoxReader::read(file);
        ASSERT_TRUE(wav) << "after " << expected << " samples";
        EXPECT_EQ(wav->samples, expected);
        EXPECT_EQ(static_cast<std::int64_t>(wav->pcm.size()), expected);
    }
}

TEST_F(WavWriterTest, ReplacesAnExistingFile) {
    const std::string file = path("again.wav");
    // The longer file comes first, so samples left over from it would show up in the second. Each
    // round's writer is destroyed before the next opens the same path.
    for (const std::size_t count : {5000u, 10u}) {
        WavWriter writer;
        ASSERT_EQ(writer.open(file), 0);
        ASSERT_TRUE(writer.write(std::vector<float>(count, 0.1f)));
    }
    const auto wav = SoxReader::read(file);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, 10);
}

TEST_F(WavWriterTest, OpenFailureGivesTheSystemError) {
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {path("missing/audio.wav"), ENOENT},
        {directory.path().toStdString(), EISDIR},
    };
    for (const auto& c : cases) {
        WavWriter writer;
        // After a failed open the writer stays closed, and a write must then report failure.
        EXPECT_EQ(writer.open(c.path), c.error) << c.path;
        EXPECT_FALSE(writer.isOpen());
        EXPECT_FALSE(writer.write(std::vector<float>(10, 0.1f)));
    }
}

} // namespace
} // namespace quillvoce
