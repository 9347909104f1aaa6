#include "app/audio/AudioRecorder.h"
#include "platform/fake/FakeAudioInput.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <vector>

namespace quillvoce {
namespace {

// One second of 48 kHz stereo with different content in each channel.
std::vector<float> secondOfStereo() {
    std::vector<float> samples(2 * 48000);
    for (std::size_t frame = 0; frame < 48000; ++frame) {
        const double t = static_cast<double>(frame) / 48000.0;
        samples[2 * frame] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * t));
        samples[2 * frame + 1] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 1700.0 * t));
    }
    return samples;
}

// CPU time of the capture path for one second of 48 kHz stereo audio, handed over in 20 ms buffers as
// the sound server delivers them: mixing, resampling, the per-buffer rules, the file write and queuing
// the level for the main thread. Running the main thread's queue is not part of it.
void capturePathPerSecondOf48kStereo(benchmark::State& state) {
    QTemporaryDir directory;
    const QString path = directory.path() + "/audio.wav";
    auto input = std::make_shared<FakeAudioInput>();
    input->format = InputFormat{"bench", 48000.0, 2};
    AudioRecorder recorder(input);
    recorder.onLevel = [](float level) { benchmark::DoNotOptimize(level); };
    if (!recorder.start(path).hasValue()) {
        state.SkipWithError("the recorder did not start");
        return;
    }
    const auto second = secondOfStereo();
    constexpr std::size_t bufferSamples = 2 * 960;
    int recordedSeconds = 0;
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < second.size(); offset += bufferSamples) {
            input->deliver(std::span(second).subspan(offset, bufferSamples));
        }
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        // Stay below the five-minute limit, past which nothing is written.
        if (++recordedSeconds == 290) {
            (void)recorder.stop();
            (void)recorder.start(path);
            recordedSeconds = 0;
        }
        state.ResumeTiming();
    }
    (void)recorder.stop();
    state.counters["share_of_a_core"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(capturePathPerSecondOf48kStereo)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillvoce
