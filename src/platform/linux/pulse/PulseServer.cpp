/*
 * Keeps one connection and one subscription and joins the two, whichever comes first. A
 * subscription made without a connection is only remembered; connection() applies it after opening
 * one, also when that replaces one no longer healthy. Unsubscribing detaches the handlers from the
 * connection before it forgets them.
 */
#include "platform/linux/pulse/PulseServer.h"

namespace quillvoce::pulse {

PulseServer::PulseServer(std::string clientName) : clientName_(std::move(clientName)) {}

PulseServer::~PulseServer() {
    unsubscribe();
}

std::shared_ptr<PulseConnection> PulseServer::connection() {
    if (current_) {
        const PulseConnection::Lock lock(*current_);
        if (current_->healthy()) {
            return current_;
        }
    }
    // The lock's scope has ended, as it must before the old connection may be released. A failed
    // open leaves null, so the next call tries again.
    current_ = PulseConnection::open(clientName_.c_str());
    if (current_ && onEvent_) {
        subscribeCurrent();
    }
    return current_;
}

void PulseServer::subscribe(pa_subscription_mask_t mask, EventHandler onEvent, FailureHandler onFailure) {
    unsubscribe();
    mask_ = mask;
    onEvent_ = std::move(onEvent);
    onFailure_ = std::move(onFailure);
    if (current_) {
        subscribeCurrent();
    }
}

void PulseServer::unsubscribe() {
    if (current_) {
        // Under the lock, so that a handler running on the mainloop thread has ended.
        const PulseConnection::Lock lock(*current_);
        current_->subscribe(PA_SUBSCRIPTION_MASK_NULL, nullptr, nullptr);
    }
    onEvent_ = nullptr;
    onFailure_ = nullptr;
}

void PulseServer::subscribeCurrent() {
    PulseConnection& connection = *current_;
    const PulseConnection::Lock lock(connection);
    // The handlers are copied into the lambdas, so the mainloop thread never touches the members
    // that the owner's thread reassigns.
    connection.subscribe(
        mask_,
        [&connection, onEvent = onEvent_](pa_subscription_event_type_t type, std::uint32_t index) {
            onEvent(connection, type, index);
        },
        [&connection, onFailure = onFailure_] { onFailure(connection); });
}

} // namespace quillvoce::pulse
