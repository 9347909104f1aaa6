#pragma once

#include "platform/KeyListener.h"
#include "platform/linux/evdev/EvdevDecoder.h"
#include "platform/linux/keyboard/KeyboardState.h"
#include "platform/linux/keyboard/ListenerThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillvoce::evdev {

// Every keyboard's keys read straight from the kernel's input devices (/dev/input/event*), for sessions
// that give applications no global key events (Wayland). Reading them needs the `input` group; where no
// device can be read, start() answers false. Sees Fn where a keyboard reports KEY_FN, hears keyboards
// plugged in later, and cannot keep any key from the focused application.
//
// Listens on a thread of its own that blocks in poll() while no key moves.
class EvdevKeyListener final : public KeyListener {
  public:
    EvdevKeyListener();
    ~EvdevKeyListener() override;

    bool start(Handlers handlers) override;
    bool canTakeKeys() const override { return false; }
    bool canSee(Key key) const override { return key != Key::fn || fnSeen_; }
    void takeEscape(bool) override {}
    void rearm() override;

  private:
    struct Device {
        std::string path;
        int fd;
        EvdevDecoder decoder;
        // The device stamps its events on the monotonic clock (else they are timed when read).
        bool monotonicTimes;
    };

    // Opens every keyboard in the folder; answers whether any input device there could be read at all.
    bool openAll();
    // Whether the device at `path` could be opened for reading (a keyboard is then kept open).
    bool open(const std::string& path);
    void close(Device& device);
    void closeAll();
    void run();
    void read(Device& device);
    void deviceAppeared();

    Handlers handlers_;
    int inotifyFd_ = -1;
    ListenerThread thread_;
    std::atomic<bool> fnSeen_ = false;

    // The thread's own (the caller's until start() hands them over).
    KeyboardState keys_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::uint16_t nextDevice_ = 0;
};

} // namespace quillvoce::evdev
