#pragma once

#include <QStringList>
#include <QTextStream>

namespace quillvoce {

class DictationHistory;

// `quillvoce history [--json | --clear]`: the recent dictations, newest first, one per line (the time,
// the application and the text on one line), as JSON for scripts, or deleted. Reads the history's file
// itself, so it works whether or not Quillvoce runs. Answers the exit status (0 done, 1 failed, 2 usage).
int runHistoryCommand(const QStringList& arguments);

int runHistoryCommand(const QStringList& arguments, DictationHistory& history, QTextStream& out,
                      QTextStream& err);

} // namespace quillvoce
