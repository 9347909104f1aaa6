#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace quillvoce::test {

// Who a test's compositor runs as: compositors will not run as root (sway) or grant their privileged
// protocols to root's programs (KWin), so under root the unprivileged user that scripts/setup makes, else
// this process's own user.
struct CompositorUser {
    uid_t uid = 0;
    gid_t gid = 0;

    // None under root when scripts/setup has not made the test user.
    static std::optional<CompositorUser> find() {
        if (::geteuid() != 0) {
            return CompositorUser{::geteuid(), ::getegid()};
        }
        const passwd* user = ::getpwnam("quillvoce-test");
        return user ? std::optional(CompositorUser{user->pw_uid, user->pw_gid}) : std::nullopt;
    }

    // Makes `path` this user's.
    bool own(const QString& path) const {
        return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
    }

    // Starts `command` (program first) in `process` as this user.
    void start(QProcess& process, QStringList command) const {
        if (::geteuid() == 0) {
            command =
                QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                            QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                command;
            process.start(QStringLiteral("setpriv"), command);
        } else {
            process.start(command.takeFirst(), command);
        }
    }
};

} // namespace quillvoce::test
