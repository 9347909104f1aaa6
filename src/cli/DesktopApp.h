#pragma once

namespace quillvoce {

// `quillvoce` without arguments: the dictation service of the desktop session, or a hand-over to the
// instance that already runs. Returns the exit status.
int runDesktopApp(int argc, char** argv);

} // namespace quillvoce
