/*
 * Ties a directory's advisory lock to the lifetime of one descriptor, so that closing it, in the
 * destructor, on reassignment or after deletion, lets go of the directory.
 */
#include "app/files/SessionDirectory.h"

#include "app/files/SafeFiles.h"

#include <cerrno>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace quillvoce {

SessionDirectory::SessionDirectory(QString path, int lockedFd) : path_(std::move(path)), fd_(lockedFd) {}

SessionDirectory::~SessionDirectory() {
    release();
}

// The source is left with -1, so only one object closes the descriptor.
SessionDirectory::SessionDirectory(SessionDirectory&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

SessionDirectory& SessionDirectory::operator=(SessionDirectory&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void SessionDirectory::remove() {
    // Deleted while still held, so that no purge races with the deletion.
    if (fd_ >= 0) {
        SafeFiles::removeTree(path_);
    }
    release();
}

bool SessionDirectory::lock(int fd) {
    int locked = -1;
    // LOCK_NB makes a lock held through another open of the directory fail at once instead of
    // waiting; only an interrupted call is repeated.
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return locked == 0;
}

void SessionDirectory::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace quillvoce
