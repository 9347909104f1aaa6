#pragma once

namespace quillvoce {

// `quillvoce VERB ...`: runs one command and answers its exit status (0 success, 1 failure with the
// sentence on stderr, 2 usage).
int runCommand(int argc, char** argv);

} // namespace quillvoce
