/*
 * Turns PulseAudio's asynchronous client calls into blocking ones with a time limit. open() starts
 * a mainloop thread and waits for the context to become ready. A query then sends its request and
 * sleeps in waitUntil() until the callback, on the mainloop thread, fills a struct on the caller's
 * stack and calls signal(). Events and the loss of the connection travel from the static callbacks
 * to the handlers given to subscribe().
 */
#include "PulseConnection.h"

#include <pulse/rtclock.h>

namespace quillvoce::pulse {

namespace {

// Long enough for a loaded machine, short enough that a hung server does not freeze the caller for long.
constexpr pa_usec_t timeoutUsec = 3 * PA_USEC_PER_SEC;

struct Deadline {
    PulseConnection* connection;
    bool passed = false;
};

// Setting the flag alone would leave the caller asleep, so it is woken as well.
void deadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* deadline = static_cast<Deadline*>(userdata);
    deadline->passed = true;
    deadline->connection->signal();
}

// done is separate from the result because an answer may hold no name; waiting for the name itself
// would then run into the timeout.
struct ServerInfoQuery {
    PulseConnection* connection;
    bool done = false;
    std::optional<std::string> defaultSource{};
};

struct SourceInfoQuery {
    PulseConnection* connection;
    bool done = false;
    std::optional<SourceDetails> details{};
};

} // namespace

// An early return leaves the half-built object to the destructor, which checks what exists before
// releasing it.
std::unique_ptr<PulseConnection> PulseConnection::open(const char* clientName) {
    std::unique_ptr<PulseConnection> connection(new PulseConnection());
    connection->mainloop_ = pa_threaded_mainloop_new();
    if (connection->mainloop_ == nullptr) {
        return nullptr;
    }
    connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->mainloop_), clientName);
    if (connection->context_ == nullptr) {
        return nullptr;
    }
    // Set before connecting, so that no state change is missed; the mainloop thread does not run
    // yet, so no lock is needed.
    pa_context_set_state_callback(connection->context_, &PulseConnection::stateChanged, connection.get());
    pa_context_set_subscribe_callback(connection->context_, &PulseConnection::eventArrived, connection.get());
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return nullptr;
    }
    if (pa_threaded_mainloop_start(connection->mainloop_) < 0) {
        return nullptr;
    }
    connection->running_ = true;
    // Declared after connection, so on failure it unlocks before the destructor stops the thread,
    // which must not happen with the lock held. It has its own mainloop pointer, so it can still
    // unlock once connection has been moved out.
    const Lock lock(*connection);
    const bool ready =
        connection->waitUntil([&] { return pa_context_get_state(connection->context_) == PA_CONTEXT_READY; });
    return ready ? std::move(connection) : nullptr;
}

PulseConnection::~PulseConnection() {
    if (running_) {
        pa_threaded_mainloop_stop(mainloop_);
    }
    if (context_ != nullptr) {
        // Disconnecting changes the context's state; with the callbacks cleared, that does not
        // reach onFailure_ as a lost connection.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (mainloop_ != nullptr) {
        pa_threaded_mainloop_free(mainloop_);
    }
}

PulseConnection::Lock::Lock(PulseConnection& connection) : mainloop_(connection.mainloop_) {
    pa_threaded_mainloop_lock(mainloop_);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(mainloop_);
}

bool PulseConnection::healthy() const {
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

void PulseConnection::signal() {
    // With 0, the signalling thread does not wait for the sleeper to respond.
    pa_threaded_mainloop_signal(mainloop_, 0);
}

bool PulseConnection::waitUntil(const std::function<bool()>& done) {
    Deadline deadline{this};
    pa_time_event* timer =
        pa_context_rttime_new(context_, pa_rtclock_now() + timeoutUsec, &deadlinePassed, &deadline);
    // The wait releases the lock while asleep, which lets callbacks run, and takes it back before
    // returning. Any signal wakes it, so the conditions are checked afresh each time. Not for use
    // on the mainloop thread, which would be waiting for itself.
    while (!done() && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) && !deadline.passed) {
        pa_threaded_mainloop_wait(mainloop_);
    }
    // The timer points at deadline on this stack, so it must be gone before the return.
    if (timer != nullptr) {
        pa_threaded_mainloop_get_api(mainloop_)->time_free(timer);
    }
    // Asked once more, so an answer that comes in together with the deadline still counts.
    return done();
}

// Takes over the caller's reference to the operation. Null means the request could not be made.
bool PulseConnection::complete(pa_operation* operation, const bool& done) {
    if (operation == nullptr) {
        return false;
    }
    const bool finished = waitUntil([&] { return done; });
    // The callback writes into the caller's stack frame, so a late answer must be stopped before
    // that frame is gone.
    if (!finished) {
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return finished;
}

std::optional<std::string> PulseConnection::defaultSourceName() {
    ServerInfoQuery query{this};
    auto* operation = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* q = static_cast<ServerInfoQuery*>(userdata);
            if (info != nullptr && info->default_source_name != nullptr &&
                *info->default_source_name != '\0') {
                q->defaultSource = info->default_source_name;
            }
            q->done = true;
            q->connection->signal();
        },
        &query);
    if (!complete(operation, query.done)) {
        return std::nullopt;
    }
    return query.defaultSource;
}

// Two round trips, each with its own limit of 3 seconds, so about 6 seconds at the longest.
std::optional<SourceDetails> PulseConnection::defaultSourceDetails() {
    const auto name = defaultSourceName();
    return name ? sourceDetails(*name) : std::nullopt;
}

std::optional<SourceDetails> PulseConnection::sourceDetails(const std::string& name) {
    SourceInfoQuery query{this};
    auto* operation = pa_context_get_source_info_by_name(
        context_, name.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto* q = static_cast<SourceInfoQuery*>(userdata);
            // Called with eol 0 for the source, then with a positive eol at the end, or a negative
            // one on failure. Only that last call ends the wait; after a failure details stays
            // empty.
            if (eol == 0 && info != nullptr) {
                q->details = SourceDetails{info->name, info->index, info->sample_spec, info->channel_map,
                                           info->volume};
                return;
            }
            q->done = true;
            q->connection->signal();
        },
        &query);
    if (!complete(operation, query.done)) {
        return std::nullopt;
    }
    return query.details;
}

void PulseConnection::subscribe(pa_subscription_mask_t mask, EventHandler onEvent, FailureHandler onFailure) {
    // Stored before the request, so that the first event finds its handler. The request's outcome
    // is not waited for, and dropping the reference does not cancel it.
    onEvent_ = std::move(onEvent);
    onFailure_ = std::move(onFailure);
    if (auto* operation = pa_context_subscribe(context_, mask, nullptr, nullptr)) {
        pa_operation_unref(operation);
    }
}

void PulseConnection::stateChanged(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    // Runs for each step of connecting too, but only a failed or terminated context calls the
    // handler. While open() waits none is set, and the signal alone ends its wait.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && connection->onFailure_) {
        connection->onFailure_();
    }
    connection->signal();
}

void PulseConnection::eventArrived(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                                   void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    if (connection->onEvent_) {
        connection->onEvent_(type, index);
    }
}

} // namespace quillvoce::pulse
