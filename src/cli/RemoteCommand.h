#pragma once

#include <QDBusConnection>
#include <QString>
#include <QTextStream>

namespace quillvoce {

// `quillvoce toggle | cancel | status`: asks the running instance over the session bus.
// Prints the answer on `out`, a failure sentence on `err`; returns the exit status.
int runRemoteCommand(const QString& verb, QTextStream& out, QTextStream& err,
                     QDBusConnection bus = QDBusConnection::sessionBus());

// Hands a second start over to the running instance. False when none answers.
bool activateRunningInstance(QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace quillvoce
