#pragma once

#include "TestLoop.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <optional>

namespace quillvoce::test {

// Runs an X client (xclip, xprop, ...) to its end while the event loop keeps turning, so that this
// process can answer the client's requests meanwhile (a clipboard we own is read through us). Its
// standard output, or none when it failed or did not end within the guard time.
inline std::optional<QByteArray> runXClient(const QString& program, const QStringList& arguments,
                                            const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        return std::nullopt;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!eventually([&] { return process.state() == QProcess::NotRunning; }, 10)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// The bytes for one type of the clipboard (or of another selection: "primary"), read by another client
// (xclip).
inline std::optional<QByteArray> clipboardAs(const QString& type,
                                             const QString& selection = QStringLiteral("clipboard")) {
    return runXClient(QStringLiteral("xclip"), {QStringLiteral("-selection"), selection, QStringLiteral("-t"),
                                                type, QStringLiteral("-o")});
}

// Another client takes the clipboard (or another selection) over and offers `bytes` as `type`, serving it
// from the background until somebody else takes it.
inline bool offerFromAnotherClient(const QString& type, const QByteArray& bytes,
                                   const QString& selection = QStringLiteral("clipboard")) {
    if (!runXClient(
            QStringLiteral("xclip"),
            {QStringLiteral("-selection"), selection, QStringLiteral("-t"), type, QStringLiteral("-i")},
            bytes)) {
        return false;
    }
    // xclip's first process may end before its background one has taken the selection; until then the old
    // owner still answers.
    return eventually([&] { return clipboardAs(type, selection) == std::optional(bytes); });
}

} // namespace quillvoce::test
