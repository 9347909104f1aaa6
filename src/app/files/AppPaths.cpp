#include "app/files/AppPaths.h"

#include "app/files/AppIdentity.h"
#include "app/files/SafeFiles.h"
#include "app/files/XdgPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillvoce::AppPaths {

namespace {

Error unsafe(UnsafeRoot problem, const QString& root, const QString& reason) {
    return Error(
        ErrorDomain::appPaths, static_cast<int>(problem),
        QStringLiteral("Quillvoce will not use the temporary folder %1 because %2.").arg(root, reason));
}

// Closes the descriptor when leaving scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Checks what the descriptor really is, so that a root swapped after the path was looked at is caught.
std::optional<Error> problemWith(int fd, const QString& root) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return Error::fromErrno(errno);
    }
    if (info.st_uid != ::geteuid()) {
        return unsafe(UnsafeRoot::otherOwner, root, QStringLiteral("it belongs to another user"));
    }
    const mode_t mode = info.st_mode & 07777;
    if (mode != 0700) {
        return unsafe(UnsafeRoot::openPermissions, root,
                      QStringLiteral("other users may open it (permissions %1 instead of 0700)")
                          .arg(QString::number(mode, 8).rightJustified(4, QLatin1Char('0'))));
    }
    return std::nullopt;
}

// Explains a failed no-follow open of the root: the path was what was checked, not a descriptor.
Error whyNotOpened(int openErrno, const QByteArray& nativeRoot, const QString& root) {
    struct stat info {};
    if (::lstat(nativeRoot.constData(), &info) != 0) {
        return Error::fromErrno(openErrno);
    }
    if (S_ISLNK(info.st_mode)) {
        return unsafe(UnsafeRoot::symbolicLink, root, QStringLiteral("it is a symbolic link"));
    }
    if (!S_ISDIR(info.st_mode)) {
        return unsafe(UnsafeRoot::notADirectory, root, QStringLiteral("it is not a folder"));
    }
    if (info.st_uid != ::geteuid()) {
        return unsafe(UnsafeRoot::otherOwner, root, QStringLiteral("it belongs to another user"));
    }
    return Error::fromErrno(openErrno);
}

Result<void> makeRoot(const QString& rootPath) {
    if (Result<void> parent = SafeFiles::makeDirectories(QFileInfo(rootPath).absolutePath());
        !parent.hasValue()) {
        return parent;
    }
    const QByteArray root = QFile::encodeName(rootPath);
    if (::mkdir(root.constData(), 0700) == 0) {
        // The umask may have taken bits away; the root is ours and nobody can swap it yet.
        if (::chmod(root.constData(), 0700) != 0) {
            return Error::fromErrno(errno);
        }
    } else if (errno != EEXIST) {
        return Error::fromErrno(errno);
    }
    return {};
}

} // namespace

QString temporaryRoot() {
    return XdgPaths::dataHome() + QLatin1Char('/') + QLatin1String(AppIdentity::name) +
           QStringLiteral("/Sessions");
}

Result<SessionDirectory> newSessionDir() {
    const QString root = temporaryRoot();
    const QByteArray nativeRoot = QFile::encodeName(root);
    if (Result<void> made = makeRoot(root); !made.hasValue()) {
        return made.error();
    }
    const Descriptor rootFd(::open(nativeRoot.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (rootFd.get() < 0) {
        return whyNotOpened(errno, nativeRoot, root);
    }
    if (std::optional<Error> problem = problemWith(rootFd.get(), root)) {
        return *problem;
    }
    // Between its creation and its lock a purge elsewhere may take the new directory: then another is
    // made. Rarely more than once; the limit only keeps a broken file system from spinning.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QByteArray nativeId = QFile::encodeName(id);
        if (::mkdirat(rootFd.get(), nativeId.constData(), 0700) != 0 ||
            ::fchmodat(rootFd.get(), nativeId.constData(), 0700, 0) != 0) {
            return Error::fromErrno(errno);
        }
        const int fd =
            ::openat(rootFd.get(), nativeId.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        SessionDirectory session(root + QLatin1Char('/') + id, fd);
        struct stat held {};
        struct stat named {};
        if (SessionDirectory::lock(fd) && ::fstat(fd, &held) == 0 &&
            ::fstatat(rootFd.get(), nativeId.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            return session;
        }
    }
    return Error::fromErrno(EAGAIN);
}

void purgeTemp() {
    const QString root = temporaryRoot();
    const QByteArray nativeRoot = QFile::encodeName(root);
    const Descriptor rootFd(::open(nativeRoot.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (rootFd.get() < 0 || ::fstat(rootFd.get(), &info) != 0 || info.st_uid != ::geteuid()) {
        return;
    }
    for (const QString& name :
         QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QByteArray nativeName = QFile::encodeName(name);
        // Held while it is deleted, so that a new session cannot take the name meanwhile.
        const Descriptor entry(
            ::openat(rootFd.get(), nativeName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (entry.get() >= 0 && !SessionDirectory::lock(entry.get())) {
            continue; // a dictation of a live process
        }
        SafeFiles::removeTree(root + QLatin1Char('/') + name);
    }
    ::rmdir(nativeRoot.constData());
}

} // namespace quillvoce::AppPaths
