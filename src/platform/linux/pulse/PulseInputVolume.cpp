/*
 * Reads the default source's volume and sets a source's volume, each as one locked exchange with
 * the shared connection. Both calls fetch the connection anew, take its lock and ask for the
 * source's details first; setting needs them for the channel count. The change is asynchronous:
 * its callback fills a request on the caller's stack, and the caller looks at the outcome after
 * complete() returns.
 */
#include "PulseInputVolume.h"

#include <cmath>

namespace quillvoce::pulse {

namespace {

struct SetVolume {
    PulseConnection* connection;
    bool done = false;
    bool succeeded = false;
};

} // namespace

std::optional<SourceVolume> PulseInputVolume::defaultSource() {
    const std::shared_ptr<PulseConnection> server = server_->connection();
    if (!server) {
        return std::nullopt;
    }
    const PulseConnection::Lock lock(*server);
    const auto details = server->defaultSourceDetails();
    if (!details) {
        return std::nullopt;
    }
    // PulseAudio has no read-only source volume: every source with a valid per-channel volume (software
    // volume at the least) takes changes.
    const bool settable = details->volume.channels > 0 && pa_cvolume_valid(&details->volume) != 0;
    // PA_VOLUME_NORM is 65536, so an average of 32768 gives 0.5. An amplified source gives more
    // than 1, a level that setLevel() refuses.
    const float level =
        settable ? static_cast<float>(pa_cvolume_avg(&details->volume)) / static_cast<float>(PA_VOLUME_NORM)
                 : 0.0f;
    return SourceVolume{details->name, level, settable};
}

bool PulseInputVolume::setLevel(const std::string& source, float level) {
    // NaN is neither below 0 nor above 1, hence the separate check.
    if (!std::isfinite(level) || level < 0.0f || level > 1.0f) {
        return false;
    }
    const std::shared_ptr<PulseConnection> server = server_->connection();
    if (!server) {
        return false;
    }
    const PulseConnection::Lock lock(*server);
    const auto details = server->sourceDetails(source);
    if (!details || details->volume.channels == 0) {
        return false;
    }
    pa_cvolume volume{};
    // A level of 0.25 becomes 16384 in each channel.
    pa_cvolume_set(&volume, details->volume.channels,
                   static_cast<pa_volume_t>(std::lround(level * static_cast<float>(PA_VOLUME_NORM))));
    SetVolume request{server.get()};
    auto* operation = pa_context_set_source_volume_by_name(
        server->context(), source.c_str(), &volume,
        [](pa_context*, int success, void* userdata) {
            auto* r = static_cast<SetVolume*>(userdata);
            r->succeeded = success != 0;
            r->done = true;
            r->connection->signal();
        },
        &request);
    return server->complete(operation, request.done) && request.succeeded;
}

} // namespace quillvoce::pulse
