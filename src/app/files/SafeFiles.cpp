/*
 * Makes changes to files and directories through POSIX calls and hands back the errno of a failed
 * step as an Error, except in deletion, which ignores failures. writeAtomically fills a temporary
 * sibling and passes it to renameDurably, which flushes the file, renames it and then flushes the
 * parent directory. removeTree opens its path without following links and lets removeContents
 * empty it from the inside out, working relative to open descriptors.
 */
#include "app/files/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillvoce::SafeFiles {

namespace {

Result<void> lastError() {
    return Error::fromErrno(errno);
}

// On failure errno still holds the cause, which the caller has to save before its next system
// call.
bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A write may take only part of the bytes: of 10 bytes with 4 taken, data moves on by 4
        // and left becomes 6 for the next round.
        data += written;
        left -= written;
    }
    return true;
}

// Waits until the disk holds what the file (or, with O_DIRECTORY, the directory's list of names) has.
Result<void> sync(const QByteArray& path, int flags = 0) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) {
        return lastError();
    }
    const bool synced = ::fsync(fd) == 0;
    // Saved first because close may overwrite errno.
    const int savedErrno = errno;
    ::close(fd);
    if (!synced) {
        return Error::fromErrno(savedErrno);
    }
    return {};
}

// Removes the entries of the open directory `fd`, then closes it.
void removeContents(int fd) {
    // On success the stream owns fd, so closedir closes it at the end; until then fd stays usable
    // for the calls relative to it.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0) {
            continue;
        }
        struct stat info {};
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry was replaced by a symbolic link since
            // the check above, so the recursion stays inside the tree.
            const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                removeContents(child);
            }
            ::unlinkat(fd, name, AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name, 0);
        }
    }
    ::closedir(dir);
}

} // namespace

Result<void> makeDirectories(const QString& path) {
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        // Goes from the top down: for /a/b it handles /a, then /a/b, as mkdir creates only one
        // level.
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0) {
            // The umask may have taken bits away (and owner-only ones leave it unusable).
            if (::chmod(native.constData(), 0700) != 0) {
                return lastError();
            }
            continue;
        }
        if (errno != EEXIST) {
            return lastError();
        }
        struct stat info {};
        // Unlike lstat, stat follows links, so a symbolic link to a directory counts as an
        // existing directory.
        if (::stat(native.constData(), &info) != 0) {
            return lastError();
        }
        if (!S_ISDIR(info.st_mode)) {
            return Error::fromErrno(ENOTDIR);
        }
    }
    return {};
}

Result<void> renameDurably(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    // Flushed before the rename, or a crash could leave the new name pointing at contents that did
    // not reach the disk.
    if (Result<void> synced = sync(source); !synced.hasValue()) {
        return synced;
    }
    if (::rename(source.constData(), QFile::encodeName(to).constData()) != 0) {
        return lastError();
    }
    return sync(QFile::encodeName(QFileInfo(to).absolutePath()), O_DIRECTORY);
}

Result<void> writeAtomically(const QString& path, const QByteArray& bytes) {
    // In the same directory as the target, since rename cannot cross file systems. mkostemp
    // replaces the X characters in place, so this array then holds the real name.
    QByteArray temporary = QFile::encodeName(path) + ".tmp-XXXXXX";
    // mkostemp creates the file with mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    const bool written = writeAll(fd, bytes);
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        // If the write succeeded, it was close that failed and errno is its own; otherwise the
        // earlier write error is the one to report.
        const int savedErrno = written ? errno : writeErrno;
        ::unlink(temporary.constData());
        return Error::fromErrno(savedErrno);
    }
    // When only the final directory flush fails, the new contents are already at the path; the
    // error is still returned and the unlink finds nothing to remove.
    Result<void> renamed = renameDurably(QFile::decodeName(temporary), path);
    if (!renamed.hasValue()) {
        ::unlink(temporary.constData());
    }
    return renamed;
}

void removeTree(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Not a directory (or a symbolic link to one): remove the entry itself.
        ::unlink(native.constData());
        return;
    }
    removeContents(fd);
    ::rmdir(native.constData());
}

} // namespace quillvoce::SafeFiles
