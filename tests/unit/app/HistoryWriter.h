#pragma once

#include "app/history/DictationHistory.h"

#include <QString>
#include <cstdlib>

namespace quillvoce::test::HistoryWriter {

inline constexpr const char* flag = "--history-writer";

// Child process of the concurrent-history test: `<program> --history-writer FILE PREFIX COUNT` keeps the
// dictations PREFIX-0 … PREFIX-(COUNT-1), one at a time.
inline int run(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    DefaultsDatabase file(QString::fromLocal8Bit(argv[2]));
    DefaultsDatabase defaults(QString::fromLocal8Bit(argv[2]) + QStringLiteral(".preferences"));
    PreferencesStore preferences(defaults);
    DictationHistory history(file, preferences);
    const std::string prefix = argv[3];
    const int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
        history.add(prefix + "-" + std::to_string(i), "App", DictationOutcome::pasted);
    }
    return 0;
}

} // namespace quillvoce::test::HistoryWriter
