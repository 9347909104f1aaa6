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

Result<QString> newSessionDir() {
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
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray nativeId = QFile::encodeName(id);
    if (::mkdirat(rootFd.get(), nativeId.constData(), 0700) != 0 ||
        ::fchmodat(rootFd.get(), nativeId.constData(), 0700, 0) != 0) {
        return Error::fromErrno(errno);
    }
    return root + QLatin1Char('/') + id;
}

void purgeTemp() {
    const QString root = temporaryRoot();
    struct stat info {};
    if (::lstat(QFile::encodeName(root).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return;
    }
    SafeFiles::removeTree(root);
}

} // namespace quillvoce::AppPaths
