#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// Looks at processes from the outside, to prove that none is left behind.
namespace quillvoce::test::ProcessWatch {

// The processes whose parent is this one, zombies included.
inline std::vector<pid_t> childrenOfThisProcess() {
    std::vector<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid …": the name may hold anything, so the fields are read after its end.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == ::getpid()) {
            children.push_back(pid);
        }
    }
    return children;
}

// Waits, outside the event loop, until the process (not necessarily a child of this one) has ended.
// False when it still runs after the guard time, which only a broken program reaches.
inline bool awaitExit(pid_t pid, int guardSeconds = 30) {
    const auto fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        return true;
    }
    pollfd descriptor{fd, POLLIN, 0};
    const bool ended = ::poll(&descriptor, 1, guardSeconds * 1000) > 0;
    ::close(fd);
    return ended;
}

} // namespace quillvoce::test::ProcessWatch
