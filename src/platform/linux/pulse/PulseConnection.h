#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <pulse/pulseaudio.h>
#include <string>

namespace quillvoce::pulse {

struct SourceDetails {
    std::string name;
    std::uint32_t index = PA_INVALID_INDEX;
    pa_sample_spec sampleSpec{};
    pa_channel_map channelMap{};
    pa_cvolume volume{};
};

// One client connection to the sound server, served by a mainloop thread of its own. Callbacks run on
// that thread with the mainloop lock held; everything else that touches the context holds the lock too
// (Lock). No call waits for the server longer than a few seconds, so a hung server cannot hang the caller.
class PulseConnection {
  public:
    using EventHandler = std::function<void(pa_subscription_event_type_t type, std::uint32_t index)>;
    using FailureHandler = std::function<void()>;

    // Empty when no server answers. Never starts a server of its own.
    static std::unique_ptr<PulseConnection> open(const char* clientName);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    class Lock {
      public:
        explicit Lock(PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pa_threaded_mainloop* mainloop_;
    };

    // The remaining members need the lock.
    pa_context* context() const { return context_; }
    bool healthy() const;
    // Wakes a waitUntil; for callbacks.
    void signal();
    // Waits until `done` holds, the connection fails or the timeout passes; answers `done()`.
    bool waitUntil(const std::function<bool()>& done);

    // Waits for an operation whose callback sets `done`; cancels it when the wait gives up.
    bool complete(pa_operation* operation, const bool& done);

    std::optional<std::string> defaultSourceName();
    std::optional<SourceDetails> sourceDetails(const std::string& name);
    // The details of the server's default source; none without one.
    std::optional<SourceDetails> defaultSourceDetails();

    // Server and source events, and the loss of the connection, reported on the mainloop thread.
    void subscribe(pa_subscription_mask_t mask, EventHandler onEvent, FailureHandler onFailure);

  private:
    PulseConnection() = default;

    static void stateChanged(pa_context* context, void* self);
    static void eventArrived(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                             void* self);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    bool running_ = false;
    EventHandler onEvent_;
    FailureHandler onFailure_;
};

} // namespace quillvoce::pulse
