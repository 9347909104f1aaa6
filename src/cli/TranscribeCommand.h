#pragma once

#include <QStringList>
#include <QTextStream>

namespace quillvoce {

class ModelStore;
class PreferencesStore;
class WhisperCLIEngine;

// `quillvoce transcribe FILE.wav [--language L] [--style S]`: recognises the file with the selected model,
// the personal dictionary and the chosen language, and prints the text in the chosen writing style. L is a
// language code (auto, en, es, pt, it, de, fr), S a style (formal, casual, veryCasual); both default to the
// user's preferences. `arguments` are the words after "transcribe". Needs a QCoreApplication and runs its
// event loop. Answers the exit status: 0 the text is on stdout, 1 failed (the reason on stderr), 2 usage,
// 128 + the signal number when SIGINT or SIGTERM stopped it (the recogniser is ended first).
int runTranscribeCommand(const QStringList& arguments);

// The same with given services, writing the text to `out` and failures to `err`.
int runTranscribeCommand(const QStringList& arguments, WhisperCLIEngine& engine,
                         const PreferencesStore& preferences, const ModelStore& models, QTextStream& out,
                         QTextStream& err);

} // namespace quillvoce
