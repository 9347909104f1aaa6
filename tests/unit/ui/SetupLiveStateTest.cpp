/*
 * Drives the setup window's live state against a fake microphone volume, a fake accessibility
 * trust and a settings database in a temporary folder. Tests change the fakes directly, then call
 * a refresh, which reads them again, and look at the state that results. The slider's position is
 * a draft kept apart from the device's level until it is saved, and most of the checks are about
 * when that draft and its message survive.
 */
#include "ui/setup/SetupLiveState.h"

#include "app/audio/MicrophoneVolume.h"
#include "app/settings/DefaultsDatabase.h"
#include "platform/fake/FakeAccessibilityTrust.h"
#include "platform/fake/FakeInputVolume.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace quillvoce {
namespace {

// The live state against in-memory microphones "usb" (the default) and "headset".
class SetupLiveStateTest : public testing::Test {
  protected:
    SetupLiveStateTest() {
        volume->sources["usb"] = {"usb", 0.5f, true};
        volume->sources["headset"] = {"headset", 0.8f, true};
        volume->defaultName = "usb";
    }

    // Construction already reads the fakes, so a test that needs another starting state must
    // change them before calling this.
    std::unique_ptr<SetupLiveState> make() {
        return std::make_unique<SetupLiveState>(volume, trust, defaults);
    }

    QTemporaryDir dir;
    DefaultsDatabase defaults{dir.filePath(QStringLiteral("defaults.json"))};
    std::shared_ptr<FakeInputVolume> volume = std::make_shared<FakeInputVolume>();
    FakeAccessibilityTrust trust;
};

TEST_F(SetupLiveStateTest, UnsavedMeansMovedAwayOrNeverSaved) {
    const auto live = make();
    EXPECT_FALSE(live->hasUnsavedVolume()); // no draft
    live->moveSlider(0.504);
    EXPECT_TRUE(live->hasUnsavedVolume()); // within the tolerance, but nothing saved for "usb" yet
    // Saves 0.5 past the draft, which stays at 0.504. The same draft then counts as saved, being
    // only 0.004 away from a level that is now on record for "usb".
    ASSERT_TRUE(live->inputVolume()->save(0.5, defaults));
    EXPECT_FALSE(live->hasUnsavedVolume()); // within the tolerance of a saved microphone
    // The tolerance is 0.005 either way.
    for (const auto& [level, unsaved] :
         {std::pair{0.504, false}, std::pair{0.496, false}, std::pair{0.506, true}, std::pair{0.494, true},
          std::pair{0.51, true}}) {
        // Against the saved 0.5, 0.504 and 0.496 are 0.004 away and pass as unmoved, while 0.506
        // and 0.494 are 0.006 away and count as unsaved.
        live->moveSlider(level);
        EXPECT_EQ(live->hasUnsavedVolume(), unsaved) << level;
    }
}

TEST_F(SetupLiveStateTest, SavingSetsTheDeviceAndKeepsTheDraftWhenRefused) {
    const auto live = make();
    live->moveSlider(0.7);
    // A save that succeeds does three things together: it sets the device, ends the draft and
    // leaves a message.
    live->saveVolume();
    EXPECT_FLOAT_EQ(volume->sources["usb"].level, 0.7f);
    EXPECT_EQ(live->draftLevel(), std::nullopt);
    EXPECT_EQ(live->volumeMessage(), SetupLiveState::savedMessage);
    EXPECT_FLOAT_EQ(live->inputVolume()->level(), 0.7f);
    EXPECT_FALSE(live->hasUnsavedVolume());

    // Moving the slider clears the message; a microphone that refuses keeps the draft.
    live->moveSlider(0.3);
    EXPECT_EQ(live->volumeMessage(), std::nullopt);
    // From here the fake turns down new levels, so the draft of 0.3 has to outlive the save for
    // the user to try again.
    volume->refuses = true;
    live->saveVolume();
    EXPECT_EQ(live->volumeMessage(), SetupLiveState::refusedMessage);
    EXPECT_EQ(live->draftLevel(), 0.3);
    EXPECT_TRUE(live->hasUnsavedVolume());
}

TEST_F(SetupLiveStateTest, AnotherMicrophoneDropsTheDraftAndTheMessage) {
    const auto live = make();
    live->moveSlider(0.7);
    live->saveVolume();
    ASSERT_EQ(live->volumeMessage(), SetupLiveState::savedMessage);
    volume->defaultName = "headset";
    live->refreshInputVolume();
    EXPECT_EQ(live->volumeMessage(), std::nullopt) << "the message was about the other microphone";
    // Goes back to "usb" so that the next part starts without a message.
    volume->defaultName = "usb";
    live->refreshInputVolume();

    live->moveSlider(0.2);
    int changes = 0;
    // Connected after the slider has moved, so that only what the refresh publishes is counted.
    QObject::connect(live.get(), &SetupLiveState::volumeChanged, [&changes] { ++changes; });
    live->refreshInputVolume();
    EXPECT_EQ(changes, 0); // nothing changed, nothing published
    volume->sources["usb"].level = 0.6f;
    live->refreshInputVolume();
    EXPECT_EQ(live->draftLevel(), 0.2); // the same microphone at another level keeps the draft

    volume->defaultName = "headset";
    live->refreshInputVolume();
    EXPECT_EQ(live->inputVolume()->device(), QStringLiteral("headset"));
    EXPECT_EQ(live->draftLevel(), std::nullopt);
    // The expected value is a float on purpose: 0.8f widened to double is about 0.80000001, which
    // a double 0.8 would not match closely enough.
    EXPECT_DOUBLE_EQ(live->shownLevel(), 0.8f);

    // No source has this name, so there is no default microphone, and that is reported as denied
    // access.
    volume->defaultName = "none";
    live->refresh();
    EXPECT_FALSE(live->hasInputVolume());
    EXPECT_EQ(live->micStatus(), SetupLiveState::denied);
}

TEST_F(SetupLiveStateTest, PermissionsAreReadAgainOnEachTick) {
    trust.trusted = false;
    volume->defaultName = "none";
    const auto live = make();
    EXPECT_EQ(live->micStatus(), SetupLiveState::denied);
    EXPECT_FALSE(live->axTrusted());
    EXPECT_FALSE(live->fnConflict()); // the desktop gives the dictation key no other use

    volume->defaultName = "usb";
    trust.trusted = true;
    live->refresh();
    EXPECT_EQ(live->micStatus(), SetupLiveState::authorized);
    EXPECT_TRUE(live->axTrusted());
}

TEST_F(SetupLiveStateTest, RequestingAccessibilityAsksTheSession) {
    trust.trusted = false;
    const auto live = make();
    EXPECT_FALSE(live->requestAccessibility());
    // The request before this was turned down but still reached the session, which is why two
    // requests are counted at the end.
    trust.grantsOnRequest = true;
    EXPECT_TRUE(live->requestAccessibility());
    EXPECT_TRUE(live->axTrusted());
    EXPECT_EQ(trust.requests, 2);
}

TEST_F(SetupLiveStateTest, TestTextsAreAppendedAfterASpace) {
    const auto live = make();
    // The first text goes in without a space before it; the space only separates it from the next.
    live->appendTestText(QStringLiteral("One."));
    live->appendTestText(QStringLiteral("Two."));
    EXPECT_EQ(live->testText(), QStringLiteral("One. Two."));
}

} // namespace
} // namespace quillvoce
