#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quillvoce::x11 {

// The keystrokes this process itself sends to other applications (its paste), so that its own key
// listener can tell them from the user's typing: an on-screen keyboard or a remote desktop types through
// the same virtual device, so only what was announced here may be ignored. Thread-safe: the paste
// announces on one thread, the listener asks on another.
class SentKeystrokes {
  public:
    using Clock = std::chrono::steady_clock;

    // How long an announcement waits for its events to come back from the server.
    static constexpr std::chrono::milliseconds window{1000};

    static SentKeystrokes& shared();

    // `keycode` is about to be pressed and released once by this process.
    void announce(std::uint8_t keycode, Clock::time_point now = Clock::now());

    // Whether this press or release of `keycode` is one announced within the window; each announcement
    // answers true for one press and one release, then it is used up.
    bool isOwn(std::uint8_t keycode, bool press, Clock::time_point now = Clock::now());

  private:
    struct Announcement {
        std::uint8_t keycode;
        bool pressPending;
        bool releasePending;
        Clock::time_point deadline;
    };

    std::mutex lock_;
    std::vector<Announcement> pending_;
};

} // namespace quillvoce::x11
