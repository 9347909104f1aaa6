/*
 * Checks that a range of frames can be copied out of a recording into a WAV file of its own. The
 * fixture writes 1000 samples that count upwards and leaves the writer open, so each excerpt is
 * read from a file still in use. SoX reads the excerpt back, and the sample values tell which
 * frames were copied.
 */
#include "app/audio/WavExcerpt.h"

#include "QtPrinters.h"
#include "SoxReader.h"
#include "app/audio/WavWriter.h"

#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace quillvoce {
namespace {

using test::SoxReader;

class WavExcerptTest : public testing::Test {
  protected:
    void SetUp() override {
        // Samples 0, 1, 2, … (in units of one step of 16 bits), so that every excerpt shows where it lies.
        std::vector<float> samples(1000);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Dividing by 32768 makes sample i come back as the 16-bit value i.
            samples[i] = static_cast<float>(i) / 32768.0f;
        }
        ASSERT_EQ(recording.open(path("audio.wav").toStdString()), 0);
        ASSERT_TRUE(recording.write(samples));
    }

    QString path(const char* name) const { return directory.filePath(QString::fromUtf8(name)); }

    // The end is exclusive, as it is for the ranges given to the excerpt: 100 to 350 gives 100
    // through 349.
    static std::vector<std::int16_t> counting(int from, int to) {
        std::vector<std::int16_t> values;
        for (int i = from; i < to; ++i) {
            values.push_back(static_cast<std::int16_t>(i));
        }
        return values;
    }

    QTemporaryDir directory;
    // Still open: excerpts are taken while the recording goes on.
    WavWriter recording;
};

TEST_F(WavExcerptTest, CopiesTheFramesOfTheRangeIntoAFileOfItsOwn) {
    const struct {
        const char* name;
        std::int64_t from, to;
        int first, end;
    } cases[] = {
        {"a range inside", 100, 350, 100, 350},
        {"from the start", 0, 10, 0, 10},
        {"past what is written", 900, 5000, 900, 1000},
        {"nothing", 500, 500, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An end beyond the recording is cut to what is there, so 900 to 5000 gives the 100
        // samples 900 through 999. An empty range still gives a readable file without samples.
        ASSERT_FALSE(WavExcerpt::write(path("audio.wav"), c.from, c.to, path("excerpt.wav")).isError());
        const auto excerpt = SoxReader::read(path("excerpt.wav").toStdString());
        ASSERT_TRUE(excerpt);
        EXPECT_EQ(excerpt->sampleRate, 16000);
        EXPECT_EQ(excerpt->channels, 1);
        EXPECT_EQ(excerpt->pcm, counting(c.first, c.end));
    }
}

TEST_F(WavExcerptTest, AMissingRecordingOrFolderIsThePlatformsError) {
    const Result<void> noRecording = WavExcerpt::write(path("none.wav"), 0, 10, path("excerpt.wav"));
    ASSERT_TRUE(noRecording.isError());
    EXPECT_EQ(noRecording.error().description, QStringLiteral("No such file or directory"));
    // Here the recording exists and the target's folder does not, so the error must come from
    // creating the excerpt.
    const Result<void> noFolder = WavExcerpt::write(path("audio.wav"), 0, 10, path("gone/excerpt.wav"));
    ASSERT_TRUE(noFolder.isError());
    EXPECT_EQ(noFolder.error().description, QStringLiteral("No such file or directory"));
}

} // namespace
} // namespace quillvoce
