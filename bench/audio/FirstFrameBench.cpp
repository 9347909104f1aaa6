#include "app/audio/AudioRecorder.h"
#include "platform/linux/pulse/PulseAudioInput.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace quillvoce {
namespace {

using Clock = std::chrono::steady_clock;

// Passes everything through to the real input and notes when the file first holds a sample, looking
// after each buffer the recorder has finished with.
class FirstWriteProbe final : public AudioInput {
  public:
    explicit FirstWriteProbe(std::shared_ptr<AudioInput> inner) : inner_(std::move(inner)) {}

    void watch(const QString& path) {
        const std::lock_guard guard(mutex_);
        path_ = path.toStdString();
        firstWrite_.reset();
    }

    std::optional<Clock::time_point> waitForFirstWrite(std::chrono::seconds guard) {
        std::unique_lock lock(mutex_);
        written_.wait_for(lock, guard, [this] { return firstWrite_.has_value(); });
        return firstWrite_;
    }

    bool authorized() override { return inner_->authorized(); }
    std::optional<InputFormat> defaultInputFormat() override { return inner_->defaultInputFormat(); }
    void stop() override { inner_->stop(); }

    bool start(const InputFormat& format, BufferHandler onBuffer, ChangeHandler onChange) override {
        return inner_->start(
            format,
            [this, onBuffer = std::move(onBuffer)](std::span<const float> interleaved) {
                onBuffer(interleaved);
                const std::lock_guard guard(mutex_);
                struct stat status {};
                if (!firstWrite_ && ::stat(path_.c_str(), &status) == 0 && status.st_size > 44) {
                    firstWrite_ = Clock::now();
                    written_.notify_all();
                }
            },
            std::move(onChange));
    }

  private:
    std::shared_ptr<AudioInput> inner_;
    std::mutex mutex_;
    std::condition_variable written_;
    std::string path_;
    std::optional<Clock::time_point> firstWrite_;
};

// From start(writingTo:) returning to the first sample in the file, recording the default source of the
// private sound server (scripts/ci/with-pulseaudio: a virtual microphone on a null sink's monitor, paced
// like a real device). A first sample written before start returned counts as no delay.
void firstFrameDelay(benchmark::State& state) {
    auto probe = std::make_shared<FirstWriteProbe>(
        std::make_shared<pulse::PulseAudioInput>(std::make_shared<pulse::PulseServer>()));
    if (!probe->authorized()) {
        state.SkipWithError("no sound server: run under scripts/ci/with-pulseaudio");
        return;
    }
    QTemporaryDir directory;
    const QString path = directory.path() + "/audio.wav";
    AudioRecorder recorder(probe);
    // The harness's null sink renders large blocks until a reader asks for short ones: one recording
    // first, so that the figures are those of a source already running at its fragment size.
    probe->watch(path);
    if (!recorder.start(path).hasValue() || !probe->waitForFirstWrite(std::chrono::seconds(5))) {
        state.SkipWithError("the warm-up recording wrote nothing");
        return;
    }
    (void)recorder.stop();
    double startCallSeconds = 0.0;
    for (auto _ : state) {
        probe->watch(path);
        const auto calling = Clock::now();
        const auto started = recorder.start(path);
        const auto returned = Clock::now();
        if (!started.hasValue()) {
            state.SkipWithError("the recorder did not start");
            return;
        }
        const auto written = probe->waitForFirstWrite(std::chrono::seconds(5));
        (void)recorder.stop();
        QCoreApplication::sendPostedEvents();
        if (!written) {
            state.SkipWithError("nothing was written within 5 s");
            return;
        }
        state.SetIterationTime(std::max(0.0, std::chrono::duration<double>(*written - returned).count()));
        startCallSeconds += std::chrono::duration<double>(returned - calling).count();
    }
    state.counters["start_call_ms"] =
        benchmark::Counter(startCallSeconds * 1000.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(firstFrameDelay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
} // namespace quillvoce
