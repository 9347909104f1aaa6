#pragma once

#include "app/runtime/Result.h"

#include <QDBusConnection>
#include <QString>

namespace quillvoce {

// Speaks to the running instance's remote control over the session bus: the toggle, cancel, last and
// status commands, and a second start handing over to the first.
class RemoteControlClient {
  public:
    // The codes of errors in the remoteControl domain: why no answer came.
    enum class Problem { notRunning = 1, noAnswer, refusedByBus, noBus, failed };

    static inline const QString notRunningSentence =
        QStringLiteral("Quillvoce is not running. Start it first, then try again.");

    explicit RemoteControlClient(QDBusConnection bus = QDBusConnection::sessionBus());

    // Whether the error says that no instance owns the name.
    static bool isNotRunning(const Error& error);

    // Calls `method` ("Toggle", "Cancel", "Start", "Stop", "Activate", "Phase", "LastOutcome",
    // "LastTranscript") and answers the text it returned (empty for those that return nothing). Otherwise
    // an error that says what happened: no instance owns the name (notRunningSentence), it did not answer
    // in time, the bus refused the call, there is no session bus, or the call failed otherwise.
    Result<QString> call(const QString& method) const;

  private:
    QDBusConnection bus_;
};

} // namespace quillvoce
