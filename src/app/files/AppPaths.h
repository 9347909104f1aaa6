#pragma once

#include "app/files/SessionDirectory.h"
#include "app/runtime/Result.h"

#include <QString>

// The per-dictation working directories, below one private root: $XDG_DATA_HOME/Quillvoce/Sessions.
// It sits beside the models folder, on the same file system, so that a dictation's own hard link to
// the model never turns into a copy of several hundred megabytes (a RAM-backed runtime or temporary
// directory would force one). Everything in it is removed at the end of each dictation and at start
// and quit, but for the directories of dictations still running in any process. The root is used only when it
// is a real directory (not a symbolic link) of this user with mode 0700. Main thread only.
namespace quillvoce::AppPaths {

// Why a temporary root is refused; the codes of errors in the appPaths domain.
enum class UnsafeRoot { notADirectory = 1, symbolicLink, otherOwner, openPermissions };

QString temporaryRoot();

// Creates a new empty session directory (mode 0700) named by a random upper-case UUID, creating the
// root first when missing, and answers it, held by this process.
Result<SessionDirectory> newSessionDir();

// Deletes everything in the root but the session directories a live process holds, then the root when
// that left it empty; errors are ignored. A root that is a symbolic link or belongs to another user is
// left alone, and nothing below the root is followed out of it.
void purgeTemp();

} // namespace quillvoce::AppPaths
