#include "PulseAudioInput.h"

#include <cmath>
#include <cstring>

namespace quillvoce::pulse {

namespace {

constexpr pa_usec_t fragmentUsec = 20 * PA_USEC_PER_MSEC;

bool usableFormat(const InputFormat& format) {
    return format.sampleRate > 0.0 && format.sampleRate <= PA_RATE_MAX &&
           std::floor(format.sampleRate) == format.sampleRate && format.channels > 0 &&
           format.channels <= PA_CHANNELS_MAX;
}

} // namespace

PulseAudioInput::PulseAudioInput(std::shared_ptr<PulseServer> server) : server_(std::move(server)) {
    server_->subscribe(
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE),
        [this](PulseConnection& from, pa_subscription_event_type_t type, std::uint32_t index) {
            serverEvent(from, type, index);
        },
        [this](PulseConnection& from) {
            // The server went away.
            if (&from == recordingOn_.load()) {
                reportChange();
            }
        });
}

PulseAudioInput::~PulseAudioInput() {
    stop();
    // No handler of this object runs once this returns.
    server_->unsubscribe();
}

std::shared_ptr<PulseConnection> PulseAudioInput::connection() {
    std::shared_ptr<PulseConnection> current = server_->connection();
    if (streamConnection_ && streamConnection_ != current) {
        stop();
    }
    return current;
}

bool PulseAudioInput::authorized() {
    return defaultInputFormat().has_value();
}

std::optional<InputFormat> PulseAudioInput::defaultInputFormat() {
    const std::shared_ptr<PulseConnection> server = connection();
    if (!server) {
        return std::nullopt;
    }
    const PulseConnection::Lock lock(*server);
    const auto details = server->defaultSourceDetails();
    if (!details) {
        return std::nullopt;
    }
    return InputFormat{details->name, static_cast<double>(details->sampleSpec.rate),
                       details->sampleSpec.channels};
}

bool PulseAudioInput::start(const InputFormat& format, BufferHandler onBuffer, ChangeHandler onChange) {
    stop();
    if (!usableFormat(format)) {
        return false;
    }
    const std::shared_ptr<PulseConnection> server = connection();
    if (!server) {
        return false;
    }
    const PulseConnection::Lock lock(*server);
    const auto source = server->sourceDetails(format.device);
    if (!source) {
        return false;
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format.sampleRate),
                              static_cast<std::uint8_t>(format.channels)};
    // The source's own channel map, so that the server does no remixing of its own.
    pa_channel_map map = source->channelMap;
    if (map.channels != spec.channels) {
        pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    }
    stream_ = pa_stream_new(server->context(), "Dictation", &spec, &map);
    if (stream_ == nullptr) {
        return false;
    }
    streamConnection_ = server;
    recordingOn_ = server.get();
    channels_ = format.channels;
    recordedSourceIndex_ = source->index;
    knownDefaultSource_ = format.device;
    changeReported_ = false;
    onBuffer_ = std::move(onBuffer);
    // Before connecting: a change while the stream connects is reported like any later one.
    onChange_ = std::move(onChange);
    pa_stream_set_read_callback(stream_, &PulseAudioInput::streamReadable, this);
    pa_stream_set_state_callback(stream_, &PulseAudioInput::streamStateChanged, this);
    // The default may have moved on since the caller looked; events from before now never arrive here.
    checkDefaultSource(*server);

    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragmentUsec, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, format.device.c_str(), &attributes, flags) < 0 ||
        !server->waitUntil([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; }) ||
        pa_stream_get_state(stream_) != PA_STREAM_READY) {
        releaseStream();
        recordingOn_ = nullptr;
        streamConnection_.reset(); // the server keeps the connection
        return false;
    }
    return true;
}

void PulseAudioInput::stop() {
    if (!streamConnection_) {
        return;
    }
    // Let go of the connection only after its lock: it may be the last reference to an earlier one.
    std::shared_ptr<PulseConnection> released;
    {
        const PulseConnection::Lock lock(*streamConnection_);
        releaseStream();
        recordingOn_ = nullptr;
        released = std::move(streamConnection_);
    }
}

void PulseAudioInput::releaseStream() {
    if (stream_ == nullptr) {
        return;
    }
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    if (defaultCheck_ != nullptr) {
        pa_operation_cancel(defaultCheck_);
        pa_operation_unref(defaultCheck_);
        defaultCheck_ = nullptr;
    }
    onBuffer_ = nullptr;
    onChange_ = nullptr;
    recordedSourceIndex_ = PA_INVALID_INDEX;
}

void PulseAudioInput::reportChange() {
    // Once per capture: one unplug brings several events (the source removed, the default changed, the
    // stream failed), and one request to stop is enough.
    if (stream_ != nullptr && onChange_ && !changeReported_) {
        changeReported_ = true;
        onChange_();
    }
}

void PulseAudioInput::serverEvent(PulseConnection& from, pa_subscription_event_type_t type,
                                  std::uint32_t index) {
    if (&from != recordingOn_.load() || stream_ == nullptr) {
        return;
    }
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_REMOVE &&
        index == recordedSourceIndex_) {
        reportChange();
    } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
        // The event does not say what changed; only a different default source matters.
        checkDefaultSource(from);
    }
}

void PulseAudioInput::checkDefaultSource(PulseConnection& on) {
    if (defaultCheck_ != nullptr) {
        pa_operation_unref(defaultCheck_);
    }
    // Kept, so that releasing the stream can cancel it: its answer must not reach a capture that ended.
    defaultCheck_ = pa_context_get_server_info(
        on.context(),
        [](pa_context*, const pa_server_info* info, void* self) {
            static_cast<PulseAudioInput*>(self)->defaultSourceIs(info != nullptr ? info->default_source_name
                                                                                 : nullptr);
        },
        this);
}

void PulseAudioInput::defaultSourceIs(const char* name) {
    const std::string current = name != nullptr ? name : "";
    if (stream_ == nullptr || current == knownDefaultSource_) {
        return;
    }
    knownDefaultSource_ = current;
    reportChange();
}

void PulseAudioInput::streamReadable(pa_stream* stream, std::size_t, void* self) {
    auto* input = static_cast<PulseAudioInput*>(self);
    const std::size_t frameBytes = sizeof(float) * input->channels_;
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        // data is null for a hole in the stream: nothing to hand over.
        const std::size_t frames = bytes / frameBytes;
        if (data != nullptr && frames > 0 && input->onBuffer_) {
            // Copied, because the server's memory block promises no float alignment.
            input->samples_.resize(frames * input->channels_);
            std::memcpy(input->samples_.data(), data, frames * frameBytes);
            input->onBuffer_(input->samples_);
        }
        pa_stream_drop(stream);
    }
}

void PulseAudioInput::streamStateChanged(pa_stream* stream, void* self) {
    auto* input = static_cast<PulseAudioInput*>(self);
    const auto state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        input->reportChange();
    }
    input->streamConnection_->signal();
}

} // namespace quillvoce::pulse
