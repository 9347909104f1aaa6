/*
 * Composes the settings window's state-dependent sentences from the values passed in; nothing is
 * stored here. SetupViewModel fetches the current state from the services, calls these functions
 * and turns a missing optional into an empty string for QML. The sentences are fixed English,
 * while sizes, timings and percentages are written in the caller's locale.
 */
#include "ui/setup/SetupTexts.h"

#include "app/recognition/TranscriptionError.h"
#include "app/runtime/CoreBridge.h"
#include "app/shortcuts/DictationKeyInstruction.h"
#include "core/PersonalDictionary.h"

#include <cmath>

namespace quillvoce::SetupTexts {

QString headerInstruction(FnMode mode, DictationKey key) {
    return dictationKeyInstruction(mode, key) + QStringLiteral(" Press **Esc** to cancel.");
}

QString testPrompt(FnMode mode, DictationKey key) {
    const QString name = CoreBridge::toQString(displayName(key));
    return mode == FnMode::toggle ? QStringLiteral("Click to start, or press %1.").arg(name)
                                  : QStringLiteral("Click to start, or hold %1 while speaking.").arg(name);
}

// The order of the checks decides what the user is told: with all three missing it is the
// microphone, and with only the model missing it is the download.
std::optional<QString> testBlocker(bool microphoneAuthorized, bool recogniserExecutable, bool modelSelected) {
    if (!microphoneAuthorized) {
        return QStringLiteral("Allow microphone access to start the test.");
    }
    if (!recogniserExecutable) {
        return description(TranscriptionError::helperMissing);
    }
    if (!modelSelected) {
        return QStringLiteral("Download a model to start the test.");
    }
    return std::nullopt;
}

std::optional<QString> dictionaryNote(const QStringList& dictionary) {
    const auto fitting = PersonalDictionary::promptWords(CoreBridge::toStdStrings(dictionary)).size();
    // Equal counts mean that every word reaches the dictation. With 120 words of which 100 fit,
    // the note names 100.
    if (fitting >= static_cast<std::size_t>(dictionary.size())) {
        return std::nullopt;
    }
    return QStringLiteral("Only the first %1 words fit in a dictation. Delete words you no longer need.")
        .arg(fitting);
}

QString modelDetail(WhisperModel model, const QLocale& locale) {
    // Whole megabytes, and a tenth of a gigabyte above, as file managers show them.
    const std::int64_t bytes = expectedSize(model);
    // 574,000,000 bytes read as 574 MB and 1,620,000,000 as 1.6 GB in an English locale.
    return CoreBridge::toQString(summary(model)) + QLatin1Char(' ') +
           locale.formattedDataSize(bytes, bytes < 1'000'000'000 ? 0 : 1, QLocale::DataSizeSIFormat) +
           QStringLiteral(" download \u00b7 up to ") + CoreBridge::toQString(memoryEstimate(model)) +
           QStringLiteral(" of memory.");
}

std::optional<QString> modelTiming(std::optional<double> averageSeconds, const QLocale& locale) {
    if (!averageSeconds) {
        return std::nullopt;
    }
    return QStringLiteral("On this computer: ") + locale.toString(*averageSeconds, 'f', 1) +
           QStringLiteral(" s on average for 2\u20134 s clips.");
}

QString percentage(double level, const QLocale& locale) {
    // Rounded, not cut off: 0.29 * 100 is slightly below 29 in floating point and would otherwise
    // show as 28%.
    return locale.toString(static_cast<int>(std::lround(level * 100))) + QLatin1Char('%');
}

} // namespace quillvoce::SetupTexts
