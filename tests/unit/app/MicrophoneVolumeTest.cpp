/*
 * Exercises MicrophoneVolume against a fake input system that records levels and counts writes.
 * The tests obtain a volume through current(), which reads the fake's default source, and then
 * change the shared `system` state to see how setLevel(), save() and savedLevel() react. A saved
 * level goes into a defaults file in a temporary directory, under one key that holds an object
 * from device id to number. A volume stays tied to the device it was read for, so the order of
 * reading it and switching the default matters.
 */
#include "app/audio/MicrophoneVolume.h"

#include "QtPrinters.h"
#include "app/settings/DefaultsDatabase.h"
#include "platform/fake/FakeInputVolume.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace quillvoce {
namespace {

class MicrophoneVolumeTest : public testing::Test {
  protected:
    // The two sources start at different levels, 0.5 and 0.25, so a write to the wrong one shows.
    // The non-ASCII letter makes the tests cover the name's way from std::string to QString and
    // into the JSON file.
    MicrophoneVolumeTest() {
        system->sources = {
            {"alsa_input.usb-Røde_Mikrofon", {"alsa_input.usb-Røde_Mikrofon", 0.5f, true}},
            {"alsa_input.pci-internal", {"alsa_input.pci-internal", 0.25f, true}},
        };
        system->defaultName = "alsa_input.usb-Røde_Mikrofon";
    }

    float levelOf(const std::string& source) const { return system->sources.at(source).level; }

    QTemporaryDir directory;
    // Must stay below `directory`: members are initialised in declaration order, and this path is
    // taken from the directory.
    DefaultsDatabase defaults{directory.path() + QStringLiteral("/defaults.json")};
    std::shared_ptr<FakeInputVolume> system = std::make_shared<FakeInputVolume>();
};

TEST_F(MicrophoneVolumeTest, CurrentIsTheDefaultInputWhenItsVolumeCanBeSetWithinRange) {
    const auto volume = MicrophoneVolume::current(system);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->device(), QStringLiteral("alsa_input.usb-Røde_Mikrofon"));
    EXPECT_EQ(volume->deviceUID(), QStringLiteral("alsa_input.usb-Røde_Mikrofon"));
    EXPECT_EQ(volume->level(), 0.5f);

    const struct {
        const char* what;
        SourceVolume source;
    } refused[] = {
        {"not settable", {"mic", 0.5f, false}},
        {"above full volume", {"mic", 1.2f, true}},
        {"below zero", {"mic", -0.1f, true}},
        {"not a number", {"mic", std::numeric_limits<float>::quiet_NaN(), true}},
    };
    // All rows reuse the one entry "mic", so a refusal can come from nothing but the settable flag
    // or the level. Note that 1.2 is refused on reading, whereas setLevel() accepts 1.5 and clamps
    // it.
    for (const auto& c : refused) {
        system->sources["mic"] = c.source;
        system->defaultName = "mic";
        EXPECT_FALSE(MicrophoneVolume::current(system)) << c.what;
    }
    // No source has this name, so the default points at nothing that could be read.
    system->defaultName = "gone";
    EXPECT_FALSE(MicrophoneVolume::current(system)) << "no default input";
}

TEST_F(MicrophoneVolumeTest, SetLevelClampsAndRefusesWhatIsNotANumber) {
    const auto volume = MicrophoneVolume::current(system);
    ASSERT_TRUE(volume);
    const struct {
        double level;
        bool accepted;
        float written;
    } cases[] = {
        {0.7, true, 0.7f},
        {1.5, true, 1.0f},
        {-0.2, true, 0.0f},
        {std::numeric_limits<double>::quiet_NaN(), false, 0.0f},
        {std::numeric_limits<double>::infinity(), false, 0.0f},
    };
    for (const auto& c : cases) {
        // Level and write count are reset for each row, because a refused row is recognised by an
        // untouched 0.5 and zero writes. Infinity is such a row: it is refused, not clamped to
        // 1.0.
        system->sources.at(system->defaultName).level = 0.5f;
        system->writes = 0;
        EXPECT_EQ(volume->setLevel(c.level), c.accepted) << c.level;
        EXPECT_EQ(system->writes, c.accepted ? 1 : 0) << c.level;
        EXPECT_EQ(levelOf(system->defaultName), c.accepted ? c.written : 0.5f) << c.level;
    }
}

TEST_F(MicrophoneVolumeTest, AValueReadForOneMicrophoneCannotSetAnother) {
    const auto volume = MicrophoneVolume::current(system);
    ASSERT_TRUE(volume);
    // The default changes after the volume was read. Both calls must notice this and refuse before
    // they write a level or a saved entry.
    system->defaultName = "alsa_input.pci-internal";
    EXPECT_FALSE(volume->setLevel(0.9));
    EXPECT_FALSE(volume->save(0.9, defaults));
    EXPECT_EQ(system->writes, 0);
    EXPECT_EQ(levelOf("alsa_input.pci-internal"), 0.25f);
    EXPECT_FALSE(defaults.objectForKey(MicrophoneVolume::savedLevelsKey));
}

TEST_F(MicrophoneVolumeTest, EachMicrophoneKeepsItsOwnSavedLevel) {
    const auto first = MicrophoneVolume::current(system);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->savedLevel(defaults));
    EXPECT_TRUE(first->save(0.7, defaults));

    system->defaultName = "alsa_input.pci-internal";
    const auto second = MicrophoneVolume::current(system);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->savedLevel(defaults));
    EXPECT_TRUE(second->save(1.4, defaults));
    EXPECT_TRUE(second->save(0.3, defaults)) << "a later save replaces the entry";

    // The default is the internal microphone by now, yet `first` still finds its 0.7: reading a
    // saved level depends on the volume's own device, not on the current default.
    EXPECT_EQ(first->savedLevel(defaults), 0.7);
    EXPECT_EQ(second->savedLevel(defaults), 0.3);
    // save() also sets the microphone's level, besides storing the number.
    EXPECT_EQ(levelOf("alsa_input.pci-internal"), 0.3f);
    const QJsonObject expected{{QStringLiteral("alsa_input.usb-Røde_Mikrofon"), 0.7},
                               {QStringLiteral("alsa_input.pci-internal"), 0.3}};
    EXPECT_EQ(defaults.objectForKey(MicrophoneVolume::savedLevelsKey), QJsonValue(expected));

    // Read back by a fresh database, as at the next start.
    const DefaultsDatabase reopened(defaults.filePath());
    EXPECT_EQ(first->savedLevel(reopened), 0.7);
}

TEST_F(MicrophoneVolumeTest, ASavedDictionaryWithANonNumberCountsAsAbsentAndIsReplaced) {
    // One bad entry spoils the whole dictionary: this microphone's own 0.4 is a valid number but
    // is not returned. The next save starts from an empty dictionary, so "other" is gone
    // afterwards.
    defaults.setValue(MicrophoneVolume::savedLevelsKey,
                      QJsonObject{{QStringLiteral("alsa_input.usb-Røde_Mikrofon"), 0.4},
                                  {QStringLiteral("other"), QStringLiteral("loud")}});
    const auto volume = MicrophoneVolume::current(system);
    ASSERT_TRUE(volume);
    EXPECT_FALSE(volume->savedLevel(defaults));
    EXPECT_TRUE(volume->save(0.6, defaults));
    EXPECT_EQ(defaults.objectForKey(MicrophoneVolume::savedLevelsKey),
              QJsonValue(QJsonObject{{QStringLiteral("alsa_input.usb-Røde_Mikrofon"), 0.6}}));
}

TEST_F(MicrophoneVolumeTest, AMicrophoneWithoutANameIsNeverSaved) {
    system->sources[""] = SourceVolume{"", 0.5f, true};
    system->defaultName = "";
    const auto volume = MicrophoneVolume::current(system);
    ASSERT_TRUE(volume);
    // current() still gives a volume here, but without a device id there is no key to save under.
    // save() has to find that out before it sets the level, or the write count would not stay at
    // zero.
    EXPECT_FALSE(volume->deviceUID());
    EXPECT_FALSE(volume->savedLevel(defaults));
    EXPECT_FALSE(volume->save(0.7, defaults));
    EXPECT_EQ(system->writes, 0) << "the volume stays as it was";
    EXPECT_FALSE(defaults.objectForKey(MicrophoneVolume::savedLevelsKey));
}

} // namespace
} // namespace quillvoce
