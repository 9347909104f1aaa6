#pragma once

#include "platform/linux/pulse/PulseConnection.h"

#include <memory>
#include <string>

namespace quillvoce::pulse {

// The program's one connection to the sound server, shared by capture and volume so that a single
// mainloop thread serves both. It is opened when first needed and opened again after the server went
// away. Called from the owner's thread only.
class PulseServer {
  public:
    // Events of the connection they came from: a capture ignores those of a connection it does not use.
    using EventHandler =
        std::function<void(PulseConnection& from, pa_subscription_event_type_t type, std::uint32_t index)>;
    using FailureHandler = std::function<void(PulseConnection& from)>;

    explicit PulseServer(std::string clientName = "Quillvoce");
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // The open connection; null when no server answers.
    std::shared_ptr<PulseConnection> connection();

    // Server and source events of the current connection and of every later one, delivered on the
    // connection's mainloop thread with its lock held. One subscriber at a time; unsubscribe() returns
    // only once no handler runs any more.
    void subscribe(pa_subscription_mask_t mask, EventHandler onEvent, FailureHandler onFailure);
    void unsubscribe();

  private:
    void subscribeCurrent();

    std::string clientName_;
    std::shared_ptr<PulseConnection> current_;
    pa_subscription_mask_t mask_ = PA_SUBSCRIPTION_MASK_NULL;
    EventHandler onEvent_;
    FailureHandler onFailure_;
};

} // namespace quillvoce::pulse
