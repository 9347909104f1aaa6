/*
 * Holds what the setup window shows about the running system and tells its listeners when a value
 * changes. refresh() reads the microphone, the permission, the Fn setting and the key route again;
 * each is compared with the stored value, and its signal is sent on a difference. A slider
 * position is kept as a draft apart from the device's level until saveVolume() writes it. The test
 * text and the new word are plain state of the window, guarded in the same way.
 */
#include "ui/setup/SetupLiveState.h"

#include "app/settings/DefaultsDatabase.h"
#include "app/shortcuts/HotkeyService.h"
#include "platform/AccessibilityTrust.h"
#include "platform/InputVolume.h"

#include <cmath>

namespace quillvoce {

namespace {

// Slider positions closer than this to the device's level are the same level.
constexpr double levelTolerance = 0.005;

} // namespace

// Members are initialised in the order of their declaration, so volume_ and trust_ must be
// declared before the values read through them here.
SetupLiveState::SetupLiveState(std::shared_ptr<InputVolume> volume, AccessibilityTrust& trust,
                               DefaultsDatabase& defaults, QObject* parent)
    : QObject(parent), volume_(std::move(volume)), trust_(trust), defaults_(defaults),
      inputVolume_(MicrophoneVolume::current(volume_)), micStatus_(presentMicStatus()),
      axTrusted_(trust_.isTrusted()), fnConflict_(presentFnConflict()) {}

void SetupLiveState::refresh() {
    refreshInputVolume();
    setMicStatus(presentMicStatus());
    refreshTrust();
    setFnConflict(presentFnConflict());
    // An unset callback counts as false.
    const bool throughBindings = keysOnlyThroughBindings && keysOnlyThroughBindings();
    if (throughBindings != keysThroughBindings_) {
        keysThroughBindings_ = throughBindings;
        emit keysThroughBindingsChanged();
    }
    // Sent after each full pass, even when no value differed.
    emit refreshed();
}

void SetupLiveState::refreshInputVolume() {
    const std::optional<MicrophoneVolume> present = MicrophoneVolume::current(volume_);
    // True when a microphone appears, goes away or is swapped for another device. A draft and its
    // message belong to the old device and must not be carried over to the new one.
    const bool otherMicrophone = present.has_value() != inputVolume_.has_value() ||
                                 (present && present->device() != inputVolume_->device());
    bool changed = false;
    if (otherMicrophone && (draftLevel_ || volumeMessage_)) {
        draftLevel_.reset();
        volumeMessage_.reset();
        changed = true;
    }
    if (present != inputVolume_) {
        inputVolume_ = present;
        changed = true;
    }
    if (changed) {
        emit volumeChanged();
    }
}

void SetupLiveState::refreshTrust() {
    setAxTrusted(trust_.isTrusted());
}

void SetupLiveState::moveSlider(double level) {
    // The device is left alone here; the message of an earlier save no longer fits the new
    // position.
    draftLevel_ = level;
    volumeMessage_.reset();
    emit volumeChanged();
}

bool SetupLiveState::hasUnsavedVolume() const {
    if (!draftLevel_ || !inputVolume_) {
        return false;
    }
    // With the device at 0.50, a draft of 0.503 counts as the same level and one of 0.51 as
    // unsaved. A draft that matches still counts as unsaved when no level has been stored for this
    // microphone.
    if (std::abs(*draftLevel_ - inputVolume_->level()) > levelTolerance) {
        return true;
    }
    return !inputVolume_->savedLevel(defaults_).has_value();
}

void SetupLiveState::saveVolume() {
    if (!inputVolume_) {
        return;
    }
    // The draft is dropped once the save succeeds; after a refusal it stays, so the user's
    // position is not lost.
    if (inputVolume_->save(shownLevel(), defaults_)) {
        draftLevel_.reset();
        volumeMessage_ = savedMessage;
    } else {
        volumeMessage_ = refusedMessage;
    }
    emit volumeChanged();
    // Reads the device again, so that the stored level follows what the save did to it.
    refreshInputVolume();
}

bool SetupLiveState::requestAccessibility() {
    const bool trusted = trust_.requestTrust();
    setAxTrusted(trusted);
    return trusted;
}

void SetupLiveState::appendTestText(const QString& text) {
    // Pieces are joined by one space: "one" and then "two" give "one two", with no space before
    // the first.
    setTestText(testText_.isEmpty() ? text : testText_ + QLatin1Char(' ') + text);
}

void SetupLiveState::setTestText(const QString& text) {
    if (text != testText_) {
        testText_ = text;
        emit testTextChanged();
    }
}

void SetupLiveState::setNewWord(const QString& text) {
    if (text != newWord_) {
        newWord_ = text;
        emit newWordChanged();
    }
}

void SetupLiveState::setAddingWord(bool adding) {
    if (adding != addingWord_) {
        addingWord_ = adding;
        emit addingWordChanged();
    }
}

int SetupLiveState::presentMicStatus() const {
    // No volume service and no default source both count as denied.
    return volume_ && volume_->defaultSource() ? authorized : denied;
}

bool SetupLiveState::presentFnConflict() {
    // An unreadable system setting counts as a conflict.
    return HotkeyService::systemFnAction() != 0;
}

void SetupLiveState::setMicStatus(int status) {
    // Sending the signal just on a difference keeps repeated refreshes from disturbing the window.
    if (status != micStatus_) {
        micStatus_ = status;
        emit micStatusChanged();
    }
}

void SetupLiveState::setAxTrusted(bool trusted) {
    if (trusted != axTrusted_) {
        axTrusted_ = trusted;
        emit axTrustedChanged();
    }
}

void SetupLiveState::setFnConflict(bool conflict) {
    if (conflict != fnConflict_) {
        fnConflict_ = conflict;
        emit fnConflictChanged();
    }
}

} // namespace quillvoce
