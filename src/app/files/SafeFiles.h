#pragma once

#include "app/runtime/Result.h"

#include <QByteArray>
#include <QString>

// File-system steps that stay safe when the program is interrupted or another process races with it.
namespace quillvoce::SafeFiles {

// Creates every missing directory of the absolute `path` with mode 0700 whatever the umask; existing
// ones stay as they are.
Result<void> makeDirectories(const QString& path);

// Replaces the file at `path` with `bytes` (mode 0600) so that readers see the old or the new contents,
// never a mixture, even after a crash: a temporary sibling is written and flushed, renamed over the
// file, and the directory is flushed.
Result<void> writeAtomically(const QString& path, const QByteArray& bytes);

// Renames the file `from` to `to` (replacing what is there) so that a crash or power cut leaves either
// no file at `to` or the whole of `from`: its contents are flushed before the rename, and the directory
// after it. Blocks until the disk has everything; not for the main thread with large files.
Result<void> renameDurably(const QString& from, const QString& to);

// Deletes `path` and everything below it, errors ignored. Symbolic links are removed, never followed,
// so nothing outside `path` is touched.
void removeTree(const QString& path);

} // namespace quillvoce::SafeFiles
