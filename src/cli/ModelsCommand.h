#pragma once

#include <QStringList>
#include <QTextStream>

namespace quillvoce {

class ModelStore;
class WhisperCLIEngine;

// `quillvoce models list | install NAME | remove NAME | select NAME`, NAME being a model's raw value
// ("base", "small", "turbo"). The list ends with what recognises on this computer. `arguments` are the words
// after "models". Needs a QCoreApplication; runs its event loop while installing. Answers the exit status: 0
// done, 1 failed (the reason on stderr), 2 usage, 128 + the signal number when SIGINT or SIGTERM stopped a
// download (which leaves nothing behind).
int runModelsCommand(const QStringList& arguments);

// The same against a given store and recogniser, writing results to `out` and errors and progress to
// `err`; `terminal` draws progress as a bar redrawn in place, otherwise as one line per whole percent.
int runModelsCommand(const QStringList& arguments, ModelStore& store, WhisperCLIEngine& engine,
                     QTextStream& out, QTextStream& err, bool terminal);

} // namespace quillvoce
