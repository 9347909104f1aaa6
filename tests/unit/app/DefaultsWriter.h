#pragma once

#include "app/settings/DefaultsDatabase.h"

#include <QString>
#include <cstdlib>

namespace quillvoce::test::DefaultsWriter {

inline constexpr const char* flag = "--defaults-writer";

// Child process of the concurrent-writers test: `<program> --defaults-writer FILE PREFIX COUNT` writes the
// keys PREFIX-0 … PREFIX-(COUNT-1), each holding its number, one write at a time.
inline int run(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    DefaultsDatabase defaults(QString::fromLocal8Bit(argv[2]));
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    const int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
        if (!defaults.setValue(prefix + QLatin1Char('-') + QString::number(i), i)) {
            return 1;
        }
    }
    return 0;
}

} // namespace quillvoce::test::DefaultsWriter
