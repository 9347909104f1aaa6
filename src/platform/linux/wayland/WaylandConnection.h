#pragma once

#include "platform/linux/wayland/Outputs.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwp_virtual_keyboard_manager_v1;

namespace quillvoce::wayland {

// The compositor's globals that Quillvoce uses, bound at start (each null where the compositor does not
// offer it), with the version bound.
struct Globals {
    wl_seat* seat = nullptr;
    // The seat has a keyboard now (kept up to date by the connection's thread): only then may its
    // keyboard be asked for.
    std::atomic<bool> seatHasKeyboard = false;
    zwlr_data_control_manager_v1* dataControl = nullptr;
    std::uint32_t dataControlVersion = 0;
    zwp_virtual_keyboard_manager_v1* virtualKeyboards = nullptr;
    // The window list announces every window as soon as it is bound: its user binds it, listening from the
    // start. 0 where it is not offered.
    wl_registry* registry = nullptr;
    std::uint32_t toplevelsName = 0;
    // Every output, also those plugged in later.
    std::shared_ptr<Outputs> outputs = std::make_shared<Outputs>();
};

// A connection of Quillvoce's own to the compositor of WAYLAND_DISPLAY, apart from the one Qt's windows
// use (which may well be an X11 one under XWayland). Events are handled on the connection's own thread;
// work with protocol objects is done through run(), never at the same time as an event
// handler, so protocol objects and what their handlers keep need no locks of their own. Closed with
// this object.
class WaylandConnection {
  public:
    // None when there is no compositor to reach.
    static std::shared_ptr<WaylandConnection> open();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // Set before the thread starts and never changed: readable from any thread.
    const Globals& globals() const { return globals_; }

    // Runs `work` on the calling thread while no event is handled, and sends its requests. Must not be
    // called from an event handler.
    void run(const std::function<void()>& work);
    // Returns once the compositor has handled every request sent so far and the events it sent back are
    // handled; false after `timeoutMs` (the compositor stalled) or when the connection is lost.
    bool roundTrip(int timeoutMs);

  private:
    explicit WaylandConnection(wl_display* display);
    // Runs `work` on the connection's thread without waiting.
    void post(std::function<void()> work);
    void loop();
    void runPending();
    // Handles the events read so far; negative when the connection is lost.
    int dispatch();

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    Globals globals_;
    int wake_ = -1;
    std::mutex lock_;
    // Held while events are handled and while work runs.
    std::mutex dispatching_;
    std::vector<std::function<void()>> pending_;
    bool stopping_ = false;
    bool lost_ = false;
    std::thread thread_;
};

} // namespace quillvoce::wayland
