#pragma once

#include "platform/AudioInput.h"
#include "platform/linux/pulse/PulseServer.h"

#include <atomic>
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
    explicit PulseAudioInput(std::shared_ptr<PulseServer> server);
    ~PulseAudioInput() override;
    PulseAudioInput(const PulseAudioInput&) = delete;
    PulseAudioInput& operator=(const PulseAudioInput&) = delete;

    bool authorized() override;
    std::optional<InputFormat> defaultInputFormat() override;
    bool start(const InputFormat& format, BufferHandler onBuffer, ChangeHandler onChange) override;
    void stop() override;

  private:
    // The server's open connection; a stream left on an earlier one is released first.
    std::shared_ptr<PulseConnection> connection();
    // The stream's connection lock is held for all of these.
    void releaseStream();
    void reportChange();
    void serverEvent(PulseConnection& from, pa_subscription_event_type_t type, std::uint32_t index);
    // Asks the server for its default source; the answer goes to defaultSourceIs().
    void checkDefaultSource(PulseConnection& on);
    void defaultSourceIs(const char* name);

    static void streamReadable(pa_stream* stream, std::size_t bytes, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);

    std::shared_ptr<PulseServer> server_;

    // The connection the stream lives on; set and cleared on the owner's thread under its lock.
    std::shared_ptr<PulseConnection> streamConnection_;
    // The same, for the event handlers of other connections, which do not hold that lock.
    std::atomic<const PulseConnection*> recordingOn_{nullptr};
    // Owned by the mainloop thread while capturing; touched elsewhere only under the connection's lock.
    pa_stream* stream_ = nullptr;
    // The question for the default source still under way, under the same rules as stream_.
    pa_operation* defaultCheck_ = nullptr;
    BufferHandler onBuffer_;
    ChangeHandler onChange_;
    std::string knownDefaultSource_;
    std::uint32_t recordedSourceIndex_ = PA_INVALID_INDEX;
    unsigned channels_ = 0;
    bool changeReported_ = false;
    std::vector<float> samples_;
};

} // namespace quillvoce::pulse
