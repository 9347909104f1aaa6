#pragma once

#include <QString>

namespace quillvoce {

// One dictation's working directory, held by this process for as long as the object lives: it keeps a
// lock on the directory, and the purge of any Quillvoce process (a service starting or quitting while a
// `quillvoce transcribe` runs, say) leaves a held directory alone. Dropping the object only lets go of
// the directory; remove() deletes it. Made by AppPaths::newSessionDir().
class SessionDirectory {
  public:
    // Takes over `lockedFd`, an open descriptor of the directory at `path` that holds its lock.
    SessionDirectory(QString path, int lockedFd);
    ~SessionDirectory();
    SessionDirectory(SessionDirectory&& other) noexcept;
    SessionDirectory& operator=(SessionDirectory&& other) noexcept;
    SessionDirectory(const SessionDirectory&) = delete;
    SessionDirectory& operator=(const SessionDirectory&) = delete;

    const QString& path() const { return path_; }

    // Deletes the directory with everything in it (errors ignored), then lets go of it.
    void remove();

    // Takes the lock of the open directory `fd` unless a live session holds it; the lock lasts until `fd`
    // is closed.
    static bool lock(int fd);

  private:
    void release();

    QString path_;
    int fd_ = -1;
};

} // namespace quillvoce
