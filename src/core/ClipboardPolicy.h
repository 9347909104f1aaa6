#pragma once

#include <cstdint>

namespace quillvoce::ClipboardPolicy {

// The user's clipboard is put back only when nobody wrote to it after our own
// write and everything on it could be saved.
constexpr bool shouldRestore(std::int64_t currentChangeCount, std::int64_t ourChangeCount,
                             bool snapshotComplete) {
    return currentChangeCount == ourChangeCount && snapshotComplete;
}

} // namespace quillvoce::ClipboardPolicy
