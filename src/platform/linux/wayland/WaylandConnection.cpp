/*
 * Owns the connection to the compositor and the one thread that reads from it. The constructor
 * binds the globals with two round trips on the caller's thread and only then starts loop, which
 * alternates between posted work, reading and event dispatch. Other threads reach the connection
 * through run, which works at once on the calling thread, or post, which queues work for the loop;
 * dispatching_ keeps both apart from event handlers. lock_ guards only the queue and the stop
 * flag, and the eventfd wake_ ends the loop's sleep when either changes.
 */
#include "platform/linux/wayland/WaylandConnection.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

namespace quillvoce::wayland {

namespace {

// Arrives as an event after the seat is bound, so it takes the second round trip to be known; a
// later event updates the flag.
void seatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    static_cast<Globals*>(data)->seatHasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{seatCapabilities, seatName};

// Called once for each global the compositor announces, including those that appear later, such as
// a newly plugged screen. Interfaces not named here are ignored.
void bindGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version) {
    Globals& globals = *static_cast<Globals*>(data);
    const auto is = [interface](const wl_interface& known) {
        return std::strcmp(interface, known.name) == 0;
    };
    // Only the first seat is used.
    if (is(wl_seat_interface) && !globals.seat) {
        globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(globals.seat, &seatListener, &globals);
    } else if (is(zwlr_data_control_manager_v1_interface)) {
        // Version 2 adds the primary selection.
        globals.dataControlVersion = std::min<std::uint32_t>(version, 2);
        // Binding a higher version than offered is a protocol error that ends the connection,
        // hence the smaller number: an offer of 1 binds 1, an offer of 3 binds 2.
        globals.dataControl = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_data_control_manager_v1_interface, globals.dataControlVersion));
    } else if (is(zwp_virtual_keyboard_manager_v1_interface)) {
        globals.virtualKeyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (is(zwlr_foreign_toplevel_manager_v1_interface)) {
        // Only the number is noted, because the manager starts to list windows as soon as it is
        // bound.
        globals.toplevelsName = name;
    } else if (is(wl_output_interface) && version >= 2) {
        // Version 2 adds the scale and the "done" that ends each description.
        globals.outputs->follow(
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2)));
    } else if (is(zxdg_output_manager_v1_interface)) {
        // Version 2 still ends each description with a "done" of its own.
        globals.outputs->describeWith(static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min<std::uint32_t>(version, 2))));
    }
}

void forgetGlobal(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{bindGlobal, forgetGlobal};

} // namespace

std::shared_ptr<WaylandConnection> WaylandConnection::open() {
    // With neither variable set, wl_display_connect would still try the default socket name; this
    // check keeps it from doing so.
    if (!std::getenv("WAYLAND_DISPLAY") && !std::getenv("WAYLAND_SOCKET")) {
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        return nullptr;
    }
    return std::shared_ptr<WaylandConnection>(new WaylandConnection(display));
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {
    registry_ = wl_display_get_registry(display_);
    globals_.registry = registry_;
    wl_registry_add_listener(registry_, &registryListener, &globals_);
    // Twice: the globals first, then what binding them sent back.
    wl_display_roundtrip(display_);
    wl_display_roundtrip(display_);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, as the loop uses the display and wake_ from its first pass.
    thread_ = std::thread([this] { loop(); });
}

WaylandConnection::~WaylandConnection() {
    {
        // The order matters: set the flag, wake the loop, join it, and only then close what it was
        // using. The loop checks the flag before the queue, so work still queued at that point is
        // not run.
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
    wl_display_disconnect(display_);
}

// Returns before the work has run. The write makes the eventfd readable, which ends the poll in
// loop.
void WaylandConnection::post(std::function<void()> work) {
    {
        const std::lock_guard guard(lock_);
        pending_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
}

// Runs `work` on the calling thread while the lock holds off event handlers and posted work, so it
// may touch what they touch. The flush sends its requests now instead of at the loop's next pass.
void WaylandConnection::run(const std::function<void()>& work) {
    {
        const std::lock_guard guard(dispatching_);
        work();
    }
    wl_display_flush(display_);
}

// True once the compositor has answered a sync, and so has handled every request sent before it;
// false if the time runs out first. Not for the connection's thread, which would wait for an
// answer that only it can dispatch.
bool WaylandConnection::roundTrip(int timeoutMs) {
    struct Answer {
        std::mutex lock;
        std::condition_variable arrived;
        bool done = false;
    };
    static const wl_callback_listener answered{[](void* data, wl_callback* callback, std::uint32_t) {
        auto* answer = static_cast<std::shared_ptr<Answer>*>(data);
        {
            const std::lock_guard guard((*answer)->lock);
            (*answer)->done = true;
        }
        (*answer)->arrived.notify_all();
        delete answer;
        wl_callback_destroy(callback);
    }};
    // Shared between the waiter and the callback: an answer that comes after the timeout still
    // finds its target alive.
    const auto answer = std::make_shared<Answer>();
    // Posted, so that the callback is created and given its listener on the thread that
    // dispatches; its answer cannot be dispatched in between.
    post([this, answer] {
        wl_callback_add_listener(wl_display_sync(display_), &answered, new std::shared_ptr<Answer>(answer));
    });
    std::unique_lock guard(answer->lock);
    return answer->arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                    [&] { return answer->done; });
}

void WaylandConnection::runPending() {
    std::vector<std::function<void()>> work;
    {
        const std::lock_guard guard(lock_);
        // Taken out in one swap so that lock_ is free while the items run and an item may itself
        // post; what it posts waits for the next pass.
        work.swap(pending_);
    }
    const std::lock_guard guard(dispatching_);
    for (const std::function<void()>& item : work) {
        item();
    }
}

// Event handlers run in here, under the same lock as run. A negative result means the connection
// has failed.
int WaylandConnection::dispatch() {
    const std::lock_guard guard(dispatching_);
    return wl_display_dispatch_pending(display_);
}

void WaylandConnection::loop() {
    const int fd = wl_display_get_fd(display_);
    const auto drainWake = [this] {
        // One read resets the counter however many posts were made: three posts leave 3, and a
        // single read takes it to 0.
        std::uint64_t count = 0;
        (void)::read(wake_, &count, sizeof count);
    };
    for (;;) {
        {
            const std::lock_guard guard(lock_);
            if (stopping_) {
                return;
            }
        }
        runPending();
        if (lost_) {
            // Without a compositor only the handed work is left to serve (it finds nothing to do).
            pollfd wake{wake_, POLLIN, 0};
            ::poll(&wake, 1, -1);
            drainWake();
            continue;
        }
        // libwayland refuses to prepare a read while events are queued, so they are dispatched
        // until the queue is empty.
        while (!lost_ && wl_display_prepare_read(display_) != 0) {
            lost_ = dispatch() < 0;
        }
        if (lost_) {
            continue;
        }
        // Requests must leave before the sleep, or the compositor would not see them and the
        // awaited answer would not come.
        wl_display_flush(display_);
        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wake_, POLLIN, 0}}};
        const bool readable = ::poll(fds.data(), fds.size(), -1) > 0 && (fds[0].revents & POLLIN);
        if (!readable) {
            // A prepared read must end in a read or a cancel; after a wake by the eventfd alone
            // there is nothing to read.
            wl_display_cancel_read(display_);
        }
        // Reading only queues the events, and dispatch then calls their handlers. A failure of
        // either, or a hang-up, marks the connection lost for good.
        if ((readable && wl_display_read_events(display_) < 0) || (fds[0].revents & (POLLHUP | POLLERR)) ||
            dispatch() < 0) {
            lost_ = true;
        }
        // Emptied before the next pass takes the queue, so work posted at any moment is either
        // found there or leaves the eventfd readable for the next poll.
        if (fds[1].revents & POLLIN) {
            drainWake();
        }
    }
}

} // namespace quillvoce::wayland
