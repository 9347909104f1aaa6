#pragma once

#include "platform/KeyListener.h"
#include "platform/linux/keyboard/KeyboardState.h"
#include "platform/linux/keyboard/ListenerThread.h"
#include "platform/linux/x11/ServerTime.h"
#include "platform/linux/x11/X11Keymap.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace quillvoce::x11 {

// Every key of every keyboard of an X display, through XInput2 raw events on the root window: they
// arrive whatever window has the focus and while other clients hold grabs, and include what on-screen
// keyboards, remote desktops and test tools type through the XTEST device. Only the keystrokes this
// process announced in SentKeystrokes are left out. Control-Alt-Space is grabbed for as long as the
// listener runs, Escape while asked.
//
// The listener has a connection and a thread of its own: it blocks in poll() while no key moves (no CPU
// use) and never waits for the caller's thread. start() makes a few round trips to the server; every
// other call only leaves a request for the thread.
class X11KeyListener final : public KeyListener {
  public:
    // `display` as in DISPLAY; empty: the DISPLAY of the environment.
    explicit X11KeyListener(std::string display = {});
    ~X11KeyListener() override;

    bool start(Handlers handlers) override;
    bool canTakeKeys() const override { return true; }
    // X keycodes end at 255, and Fn's lies beyond.
    bool canSee(Key key) const override { return key != Key::fn; }
    void takeEscape(bool take) override;
    void rearm() override;

  private:
    bool connect();
    void disconnect();
    void run();
    // The keyboard as it is now: layout, which keys are down, which device is XTEST's.
    void takeStock();
    void reloadKeymap();
    // Grabs or gives back the shortcuts as asked, where something changed.
    void takeShortcuts();
    void handle(const xcb_generic_event_t* event);
    void handleRaw(const xcb_generic_event_t* event);
    void handleGrabbed(const xcb_generic_event_t* event);
    void refreshXTestDevices();

    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t xinputOpcode_ = 0;
    std::optional<std::uint8_t> xkbFirstEvent_;
    Handlers handlers_;
    ListenerThread thread_;
    std::atomic<bool> escapeWanted_ = false;

    // The thread's own.
    X11Keymap keymap_;
    ServerTime serverTime_;
    KeyboardState keys_;
    // Keys whose presses arrived through a grab of ours: while one is active its own repeats come the
    // same way, and the raw events of the whole keyboard do not.
    std::set<std::uint32_t> grabbedDown_;
    std::vector<std::uint16_t> xtestDevices_;
    // The keycodes whose shortcut grabs this connection holds, and whether to take them anew.
    std::optional<xcb_keycode_t> chordHeld_;
    bool chordStale_ = true;
    std::optional<xcb_keycode_t> escapeHeld_;
    bool escapeApplied_ = false;
    bool escapeStale_ = false;
};

} // namespace quillvoce::x11
