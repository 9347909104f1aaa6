/*
 * Checks MicrophoneVolume against a running sound server, with the PulseInputVolume backend on one
 * side and pactl on the other, so that neither is compared only with itself. The fixture's pipe
 * microphone becomes the default source as it is built, which is how MicrophoneVolume::current
 * comes to find it. Levels from 0 to 1 correspond to raw volumes from 0 to 65536. Saved levels go
 * into a defaults file in a temporary directory that is new for each test.
 */
#include "PipeMicrophone.h"
#include "QtPrinters.h"
#include "SoundServer.h"
#include "app/audio/MicrophoneVolume.h"
#include "app/settings/DefaultsDatabase.h"
#include "platform/linux/pulse/PulseInputVolume.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using test::PipeMicrophone;
using test::SoundServer;

// Source volumes of the private sound server of scripts/ci/with-pulseaudio, changed through the
// backend and checked with pactl. pipewire-pulse keeps volumes as floats, so a level read back there
// may differ from PulseAudio's integer by one step.
class SourceVolumeTest : public testing::Test {
  protected:
    static constexpr std::uint32_t full = 65536;

    void SetUp() override {
        // The members are built before SetUp runs, so without a server `first` has already failed
        // quietly; asking for the server first gives the more useful message.
        ASSERT_TRUE(SoundServer::reachable())
            << "no sound server: run these tests under scripts/ci/with-pulseaudio";
        ASSERT_TRUE(first.ready());
    }

    // An empty list means pactl failed or printed no volumes; without that check the loop would
    // pass having compared nothing.
    static void expectVolume(const std::string& source, std::uint32_t raw) {
        const auto channels = SoundServer::sourceVolume(source);
        ASSERT_FALSE(channels.empty()) << source;
        for (const auto channel : channels) {
            EXPECT_NEAR(channel, raw, 1.0) << source;
        }
    }

    QTemporaryDir directory;
    DefaultsDatabase defaults{directory.path() + QStringLiteral("/defaults.json")};
    std::shared_ptr<InputVolume> system =
        std::make_shared<pulse::PulseInputVolume>(std::make_shared<pulse::PulseServer>());
    PipeMicrophone first{"quillvoce_test_mic_a", 48000, 2};
};

TEST_F(SourceVolumeTest, ReadsTheDefaultSourceAsAChannelAverage) {
    // The channels differ so that an average can be told from either one: (16384 + 49152) / 2 =
    // 32768, half of 65536.
    ASSERT_TRUE(SoundServer::pactl("set-source-volume " + first.name() + " 16384 49152"));
    auto volume = MicrophoneVolume::current(system);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->device(), QString::fromStdString(first.name()));
    EXPECT_EQ(volume->deviceUID(), QString::fromStdString(first.name()));
    EXPECT_NEAR(volume->level(), 0.5f, 1.0f / full);

    // Above full volume is outside what can be shown and saved.
    ASSERT_TRUE(SoundServer::setSourceVolume(first.name(), full * 3 / 2));
    EXPECT_FALSE(MicrophoneVolume::current(system));
}

TEST_F(SourceVolumeTest, SetsEveryChannelClampedToFullVolume) {
    const auto volume = MicrophoneVolume::current(system);
    ASSERT_TRUE(volume);
    const struct {
        double level;
        std::uint32_t raw;
    } cases[] = {{0.7, 45875}, {1.5, full}, {-0.2, 0}, {0.25, 16384}};
    // 0.7 * 65536 = 45875.2, which rounds to 45875; 1.5 and -0.2 end at the limits and still count
    // as set.
    for (const auto& c : cases) {
        EXPECT_TRUE(volume->setLevel(c.level)) << c.level;
        expectVolume(first.name(), c.raw);
    }
}

TEST_F(SourceVolumeTest, SavesPerSourceAndRefusesOnceAnotherSourceIsTheDefault) {
    const auto a = MicrophoneVolume::current(system);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->save(0.6, defaults));
    expectVolume(first.name(), 39322);

    // Building this microphone makes it the default source, which leaves `a` referring to a source
    // that no longer is.
    const PipeMicrophone second("quillvoce_test_mic_b", 44100, 1);
    ASSERT_TRUE(second.ready());
    EXPECT_FALSE(a->setLevel(0.3)) << "the default input changed since the value was read";
    EXPECT_FALSE(a->save(0.3, defaults));
    expectVolume(first.name(), 39322);

    const auto b = MicrophoneVolume::current(system);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->device(), QString::fromStdString(second.name()));
    ASSERT_TRUE(b->save(0.8, defaults));
    expectVolume(second.name(), 52429);

    // Still 0.6: the refused save of 0.3 changed neither the source's volume nor the stored level.
    EXPECT_EQ(a->savedLevel(defaults), 0.6);
    EXPECT_EQ(b->savedLevel(defaults), 0.8);
    EXPECT_EQ(defaults.objectForKey(MicrophoneVolume::savedLevelsKey),
              QJsonValue(QJsonObject{{QString::fromStdString(first.name()), 0.6},
                                     {QString::fromStdString(second.name()), 0.8}}));
}

} // namespace
} // namespace quillvoce
