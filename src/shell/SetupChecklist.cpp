/*
 * Takes one snapshot of what a dictation needs and answers from it whether everything is there and
 * what to tell the user about the rest. The stores, the engine and the platform are asked only in
 * read(); complete() and missing() work on the stored flags. A step mended afterwards therefore
 * shows only in a newly read list.
 */
#include "shell/SetupChecklist.h"

#include "app/models/ModelStore.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/settings/PreferencesStore.h"
#include "platform/AccessibilityTrust.h"
#include "platform/AudioInput.h"

namespace quillvoce {

SetupChecklist SetupChecklist::read(PreferencesStore& preferences, ModelStore& models,
                                    const WhisperCLIEngine& engine, AccessibilityTrust& trust,
                                    AudioInput& microphone) {
    // In the order the decision at launch takes them.
    SetupChecklist list;
    list.onboardingDone = preferences.onboardingDone();
    // Keeps whether a model is selected, not which one.
    list.modelSelected = models.selected().has_value();
    list.recogniserExecutable = engine.isExecutable();
    list.accessibilityTrusted = trust.isTrusted();
    list.microphoneAuthorized = microphone.authorized();
    return list;
}

bool SetupChecklist::complete() const {
    // Onboarding counts here but has no sentence in missing(): with `onboardingDone` alone false,
    // this answers false while missing() gives an empty list.
    return onboardingDone && modelSelected && recogniserExecutable && accessibilityTrusted &&
           microphoneAuthorized;
}

// Each flag is tested on its own, so between none and four sentences come back, in the order of
// the checks.
QStringList SetupChecklist::missing(const QString& recogniser) const {
    QStringList steps;
    if (!modelSelected) {
        steps << QStringLiteral(
            "No speech model is installed. Install one with: quillvoce models install base");
    }
    if (!recogniserExecutable) {
        // `recogniser` only fills the %1 in the sentence; whether it can be executed was settled
        // by the engine in read().
        steps << QStringLiteral(
                     "The recogniser is missing: %1 is not an executable file. Reinstall Quillvoce.")
                     .arg(recogniser);
    }
    if (!accessibilityTrusted) {
        steps << QStringLiteral("The accessibility bus is off, so Quillvoce cannot paste into other "
                                "applications. Switch it on with: gsettings set "
                                "org.gnome.desktop.interface toolkit-accessibility true");
    }
    if (!microphoneAuthorized) {
        steps << QStringLiteral(
            "No microphone: the sound server (PulseAudio or PipeWire) cannot be reached or "
            "offers no input.");
    }
    return steps;
}

} // namespace quillvoce
