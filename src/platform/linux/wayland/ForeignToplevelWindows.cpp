/*
 * Follows the compositor's list of open windows to tell which application is in front. Each window
 * gets a number when it is listed; its title, identifier and activation gather as pending values
 * and take effect together at its "done" event. State holds the windows and the number of the
 * active one, guarded by its lock because events and frontmost() both use it. frontmost() copies
 * the active window out and then looks up its name and output without the lock.
 */
#include "platform/linux/wayland/ForeignToplevelWindows.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <unistd.h>
#include <wayland-client.h>

namespace quillvoce::wayland {

namespace {

using State = ForeignToplevelWindows::State;
using Toplevel = ForeignToplevelWindows::Toplevel;

// Applies a change to the window of `handle` under the lock. A handle that is not in the list is
// passed over, so the event handlers need no check of their own.
template <class Change> void change(void* data, zwlr_foreign_toplevel_handle_v1* handle, Change apply) {
    State& state = *static_cast<State*>(data);
    const std::lock_guard guard(state.lock);
    if (const auto found = state.toplevels.find(handle); found != state.toplevels.end()) {
        apply(state, found->second);
    }
}

void titled(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title) {
    change(data, handle, [title](State&, Toplevel& toplevel) { toplevel.pendingTitle = title; });
}
void named(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* id) {
    change(data, handle, [id](State&, Toplevel& toplevel) { toplevel.pendingApplicationId = id; });
}
void enteredOutput(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_output* output) {
    // Outputs are not held back for "done". They stay in the order of entering, and frontmost()
    // uses the first.
    change(data, handle, [output](State&, Toplevel& toplevel) { toplevel.outputs.push_back(output); });
}
void leftOutput(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_output* output) {
    change(data, handle, [output](State&, Toplevel& toplevel) { std::erase(toplevel.outputs, output); });
}
void stated(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
    // The event carries the full set of states, so a window whose set lacks the activated one, or
    // is empty, is not active.
    bool activated = false;
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    // `size` counts bytes: 8 bytes are two states.
    for (const std::uint32_t* s = begin; s != begin + states->size / sizeof(std::uint32_t); ++s) {
        activated = activated || *s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    }
    change(data, handle, [activated](State&, Toplevel& toplevel) { toplevel.pendingActivated = activated; });
}
void done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    change(data, handle, [](State& state, Toplevel& toplevel) {
        toplevel.applicationId = toplevel.pendingApplicationId;
        toplevel.title = toplevel.pendingTitle;
        toplevel.activated = toplevel.pendingActivated;
        // The windows' events may come in either order. When focus goes from window 1 to window 2
        // and 2 reports first, active becomes 2, and the later report of 1 leaves it, since 1 is
        // no longer the active number. When 1 reports first, active is 0 in between.
        if (toplevel.activated) {
            state.active = toplevel.number;
        } else if (state.active == toplevel.number) {
            state.active = 0;
        }
    });
}
void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    State& state = *static_cast<State*>(data);
    {
        const std::lock_guard guard(state.lock);
        if (const auto found = state.toplevels.find(handle); found != state.toplevels.end()) {
            if (state.active == found->second.number) {
                state.active = 0;
            }
            // Taken out of the list before the handle is destroyed, because the destructor
            // destroys every handle still listed.
            state.toplevels.erase(found);
        }
    }
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
}
// Belongs to a later version than the one bound below. The slot is filled all the same, as
// libwayland aborts on an event without a handler.
void parented(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
const zwlr_foreign_toplevel_handle_v1_listener toplevelListener{titled, named, enteredOutput, leftOutput,
                                                                stated, done,  closed,        parented};

void listed(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
    State& state = *static_cast<State*>(data);
    {
        const std::lock_guard guard(state.lock);
        // A handle's address can be used again after its window closed; a number is not, so it can
        // serve as the window's identity outside.
        state.toplevels[handle].number = ++state.numbered;
    }
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevelListener, &state);
}
void listEnded(void*, zwlr_foreign_toplevel_manager_v1*) {}
const zwlr_foreign_toplevel_manager_v1_listener managerListener{listed, listEnded};

} // namespace

std::unique_ptr<ForeignToplevelWindows>
ForeignToplevelWindows::create(std::shared_ptr<WaylandConnection> connection, std::string ownApplicationId) {
    // A registry name of 0 counts as a compositor without this protocol.
    if (!connection || !connection->globals().toplevelsName) {
        return nullptr;
    }
    return std::unique_ptr<ForeignToplevelWindows>(
        new ForeignToplevelWindows(std::move(connection), std::move(ownApplicationId)));
}

ForeignToplevelWindows::ForeignToplevelWindows(std::shared_ptr<WaylandConnection> connection,
                                               std::string ownApplicationId)
    : connection_(std::move(connection)), ownApplicationId_(std::move(ownApplicationId)),
      state_(std::make_shared<State>()) {
    // Binding and listening happen in one run(), so that no window is listed before the listener
    // is there.
    connection_->run([this] {
        const Globals& globals = connection_->globals();
        manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            globals.registry, globals.toplevelsName, &zwlr_foreign_toplevel_manager_v1_interface, 1));
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &managerListener, state_.get());
    });
    // The windows open now are listed at once.
    connection_->roundTrip(1000);
}

ForeignToplevelWindows::~ForeignToplevelWindows() {
    connection_->run([this] {
        // No event may reach the state once it is gone: the manager is let go of here, not at its "finished".
        zwlr_foreign_toplevel_manager_v1_stop(manager_);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
        // Windows still open never got their "closed" event, so their handles are destroyed here.
        const std::lock_guard guard(state_->lock);
        for (const auto& [handle, toplevel] : state_->toplevels) {
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        }
        state_->toplevels.clear();
    });
}

std::optional<FrontmostApplication> ForeignToplevelWindows::frontmost() {
    // A copy, so that the desktop entry and output lookups below do not hold up the event
    // handlers.
    std::optional<Toplevel> active;
    {
        const std::lock_guard guard(state_->lock);
        for (const auto& [handle, toplevel] : state_->toplevels) {
            // An active number of 0 stands for no window and is expected to match none.
            if (toplevel.number == state_->active) {
                active = toplevel;
            }
        }
    }
    if (!active) {
        return std::nullopt;
    }
    FrontmostApplication application;
    application.window = active->number;
    // The protocol names no process. Only our own windows can be given one, by their identifier; 0
    // stands for unknown.
    application.pid = active->applicationId == ownApplicationId_ ? static_cast<std::int32_t>(::getpid()) : 0;
    // The one identifier we have serves for all three arguments. Without a matching entry it
    // becomes both name and identifier as it is; an empty one leaves both unset.
    if (const auto entry =
            entries_.forWindow(active->applicationId, active->applicationId, active->applicationId)) {
        application.name = entry->name;
        application.identifier = entry->id;
    } else if (!active->applicationId.empty()) {
        application.name = active->applicationId;
        application.identifier = active->applicationId;
    }
    application.terminal = terminalPasteGesture(active->applicationId);
    // Where the window is in the layout is the compositor's secret; which output it is on is not.
    if (!active->outputs.empty()) {
        application.frame = connection_->globals().outputs->frameOf(active->outputs.front());
    }
    return application;
}

} // namespace quillvoce::wayland
