#pragma once

#include <cstdint>

namespace quillvoce::RecordingLimit {

// The rate of every recorded file (mono), in frames per second.
inline constexpr double sampleRate = 16000.0;
inline constexpr double maxSeconds = 300.0;
inline constexpr std::int64_t maxFrames = 4'800'000;
static_assert(maxFrames == static_cast<std::int64_t>(sampleRate * maxSeconds));

// Frames of an incoming buffer that may still be written: all of it while it
// fits, the part that fits for the buffer reaching the limit, 0 afterwards.
constexpr std::int64_t framesAllowed(std::int64_t written, std::int64_t incoming, std::int64_t max) {
    if (incoming <= 0 || written >= max) {
        return 0;
    }
    std::int64_t room = 0;
    if (__builtin_sub_overflow(max, written, &room)) {
        room = INT64_MAX; // only for a negative count far below the limit
    }
    return incoming < room ? incoming : room;
}

} // namespace quillvoce::RecordingLimit
