#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillvoce::test {

// One run of the release tool built with the tests (QUILLVOCE_RELEASE_TOOL names it).
struct ReleaseToolRun {
    // -1 when it did not end normally within a minute.
    int exitCode = -1;
    QString out;
    QString err;
};

inline ReleaseToolRun runReleaseTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(QUILLVOCE_RELEASE_TOOL), arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace quillvoce::test
