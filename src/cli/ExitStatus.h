#pragma once

#include <QString>
#include <QTextStream>

// The exit statuses of the subcommands: 0 success, 1 failure with the user's sentence on stderr, 2 usage.
namespace quillvoce::ExitStatus {

inline constexpr int success = 0;
inline constexpr int failure = 1;
inline constexpr int usage = 2;

// Writes the sentence on its own line and answers the failure status.
inline int fail(QTextStream& err, const QString& sentence) {
    err << sentence << '\n';
    err.flush();
    return failure;
}

} // namespace quillvoce::ExitStatus
