/*
 * Decides at start whether this process becomes the instance or passes the start on. It tries to
 * publish the remote control's name and, when the name is taken, calls Activate on the holder over
 * the bus. A holder that has gone between those two steps is the one case that leads to another
 * try.
 */
#include "shell/InstanceHandOver.h"

#include "app/control/RemoteControlClient.h"

#include <QTextStream>

namespace quillvoce {

std::optional<int> handOverToARunningInstance(RemoteControl& remote) {
    // A running instance that quits meanwhile leaves its name to this one, hence more than one round.
    for (int round = 0; round < 3; ++round) {
        switch (remote.publish()) {
        case RemoteControl::Publication::published:
            return std::nullopt;
        case RemoteControl::Publication::unavailable:
            QTextStream(stderr) << "Quillvoce could not reach the session bus; quillvoce toggle and cancel "
                                   "will not work."
                                << Qt::endl;
            // Without a bus nobody can be asked, so this process goes on as the instance, with the
            // same answer as after a successful publish.
            return std::nullopt;
        case RemoteControl::Publication::nameTaken:
            break;
        }
        const Result<QString> activated = RemoteControlClient().call(QStringLiteral("Activate"));
        if (activated.hasValue()) {
            QTextStream(stdout) << "Quillvoce is already running." << Qt::endl;
            return 0;
        }
        // Not running means the holder left after publish() found the name taken, so the next
        // round may win it. Any other error ends the start with 1.
        if (!RemoteControlClient::isNotRunning(activated.error())) {
            QTextStream(stderr) << "Quillvoce is already running and could not be reached. "
                                << activated.error().description << Qt::endl;
            return 1;
        }
    }
    // Reached when in all three rounds the name was taken and its holder then gone.
    QTextStream(stderr) << "Quillvoce is already running and could not be reached." << Qt::endl;
    return 1;
}

} // namespace quillvoce
