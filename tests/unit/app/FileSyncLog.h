#pragma once

#include <string>
#include <vector>

// Records, in order, the calls that decide what survives a power cut: every fsync as "fsync PATH" (the
// path the descriptor was opened at) and every rename as "rename FROM TO", made by any thread of this
// test program while recording.
namespace quillvoce::test::FileSyncLog {

void start();
std::vector<std::string> stop();

} // namespace quillvoce::test::FileSyncLog
