#pragma once

#include <QDBusConnection>
#include <QString>
#include <optional>

namespace quillvoce {

// Speaks to the running instance's remote control over the session bus: the toggle, cancel and status
// commands, and a second start handing over to the first.
class RemoteControlClient {
  public:
    explicit RemoteControlClient(QDBusConnection bus = QDBusConnection::sessionBus());

    // Whether some process owns the remote control's name.
    bool isRunning() const;

    // Calls `method` ("Toggle", "Cancel", "Start", "Stop", "Activate", "Phase", "LastOutcome") and answers
    // the text it returned (empty for those that return nothing); none when the call failed or timed out.
    std::optional<QString> call(const QString& method) const;

  private:
    QDBusConnection bus_;
};

} // namespace quillvoce
