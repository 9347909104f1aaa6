#pragma once

#include <QStringList>

namespace quillvoce {

class AccessibilityTrust;
class AudioInput;
class ModelStore;
class PreferencesStore;
class WhisperCLIEngine;

// What a dictation needs before the first one can run, in the order the application checks it.
struct SetupChecklist {
    bool onboardingDone = false;
    bool modelSelected = false;
    bool recogniserExecutable = false;
    bool accessibilityTrusted = false;
    bool microphoneAuthorized = false;

    static SetupChecklist read(PreferencesStore& preferences, ModelStore& models,
                               const WhisperCLIEngine& engine, AccessibilityTrust& trust,
                               AudioInput& microphone);

    bool complete() const;
    // One sentence for each missing step, saying how to mend it.
    QStringList missing(const QString& recogniser) const;
};

} // namespace quillvoce
