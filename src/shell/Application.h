#pragma once

namespace quillvoce {

// `quillvoce` without arguments: the dictation service of the desktop session, or a hand-over to the
// instance that already runs. Picks the backends, wires the services together and runs the event loop
// until quit; returns the exit status.
int runApplication(int argc, char** argv);

} // namespace quillvoce
