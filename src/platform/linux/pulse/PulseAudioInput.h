#pragma once

#include "platform/AudioInput.h"
#include "platform/linux/pulse/PulseConnection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillvoce::pulse {

// Capture from a PulseAudio source (PipeWire serves the same protocol through pipewire-pulse).
//
// The stream asks for 20 ms fragments: the first audio reaches the handler about 20 ms after capture
// starts, and the meter moves 50 times a second. The stream is tied to the source it was started on
// (it is never moved to another one), so a recording holds one microphone only.
class PulseAudioInput final : public AudioInput {
  public:
    PulseAudioInput() = default;
    ~PulseAudioInput() override;
    PulseAudioInput(const PulseAudioInput&) = delete;
    PulseAudioInput& operator=(const PulseAudioInput&) = delete;

    bool authorized() override;
    std::optional<InputFormat> defaultInputFormat() override;
    bool start(const InputFormat& format, BufferHandler onBuffer, ChangeHandler onChange) override;
    void stop() override;

  private:
    // The open connection, made anew when there is none or the server went away; null without a server.
    PulseConnection* connection();
    // The lock is held for all of these.
    void releaseStream();
    void reportChange();
    void serverEvent(pa_subscription_event_type_t type, std::uint32_t index);
    void defaultSourceIs(const char* name);

    static void streamReadable(pa_stream* stream, std::size_t bytes, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);

    std::unique_ptr<PulseConnection> connection_;

    // Owned by the mainloop thread while capturing; touched elsewhere only under the connection's lock.
    pa_stream* stream_ = nullptr;
    BufferHandler onBuffer_;
    ChangeHandler onChange_;
    std::string knownDefaultSource_;
    std::uint32_t recordedSourceIndex_ = PA_INVALID_INDEX;
    unsigned channels_ = 0;
    bool changeReported_ = false;
    std::vector<float> samples_;
};

} // namespace quillvoce::pulse
