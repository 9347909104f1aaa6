#pragma once

#include "app/models/WhisperModel.h"
#include "app/settings/DictationKey.h"
#include "app/settings/FnMode.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

// The settings window's sentences that depend on the state, in the window's light markup where they name
// keys (double asterisks for bold).
namespace quillvoce::SetupTexts {

// The header's instruction: how to dictate with the chosen key, and how to cancel.
QString headerInstruction(FnMode mode, DictationKey key);

// The test area's prompt when nothing else is to be said.
QString testPrompt(FnMode mode, DictationKey key);

// Why a test dictation cannot start now, the first reason that applies; none when it can.
std::optional<QString> testBlocker(bool microphoneAuthorized, bool recogniserExecutable, bool modelSelected);

// That the dictionary holds more words than reach a dictation; none when all of them do.
std::optional<QString> dictionaryNote(const QStringList& dictionary);

// The model's description, decimal download size and memory need.
QString modelDetail(WhisperModel model, const QLocale& locale);

// The model's measured speed on this computer; none before it has been measured.
std::optional<QString> modelTiming(std::optional<double> averageSeconds, const QLocale& locale);

// A slider level as a whole percentage.
QString percentage(double level, const QLocale& locale);

} // namespace quillvoce::SetupTexts
