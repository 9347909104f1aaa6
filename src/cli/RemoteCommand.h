#pragma once

#include <QDBusConnection>
#include <QString>
#include <QTextStream>

namespace quillvoce {

// `quillvoce toggle | cancel | start | stop | last | paste-last | status`: asks the running instance over the
// session bus. Prints the answer on `out`, a failure sentence (a refused toggle, cancel, start or stop
// included) on `err`; returns the exit status.
int runRemoteCommand(const QString& verb, QTextStream& out, QTextStream& err, QDBusConnection bus);

// The same on a session-bus connection of its own.
int runRemoteCommand(const QString& verb);

} // namespace quillvoce
