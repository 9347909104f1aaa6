#pragma once

#include "platform/AudioInput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace quillvoce::test {

// Passes everything through to the real input and counts the frames the recorder has finished with, so
// that a test knows when the audio it wrote has all been recorded.
class CountingInput final : public AudioInput {
  public:
    explicit CountingInput(std::shared_ptr<AudioInput> inner) : inner_(std::move(inner)) {}

    std::int64_t frames() const { return frames_.load(); }

    // Runs between the recorder's look at the default input and the start of the capture.
    std::function<void()> beforeStart;

    bool authorized() override { return inner_->authorized(); }
    std::optional<InputFormat> defaultInputFormat() override { return inner_->defaultInputFormat(); }

    bool start(const InputFormat& format, BufferHandler onBuffer, ChangeHandler onChange) override {
        frames_ = 0;
        if (beforeStart) {
            beforeStart();
        }
        const auto channels = static_cast<std::int64_t>(format.channels);
        return inner_->start(
            format,
            [this, channels, onBuffer = std::move(onBuffer)](std::span<const float> interleaved) {
                onBuffer(interleaved);
                frames_ += static_cast<std::int64_t>(interleaved.size()) / channels;
            },
            std::move(onChange));
    }

    void stop() override { inner_->stop(); }

  private:
    std::shared_ptr<AudioInput> inner_;
    std::atomic<std::int64_t> frames_{0};
};

// Runs the main thread's event loop for the given time, for what must not happen meanwhile.
inline void runFor(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    QCoreApplication::sendPostedEvents();
}

// Runs the main thread's event loop until `done` holds, then delivers what is still queued. False when
// the guard time passes first: only a broken program gets there.
inline bool runUntil(const std::function<bool()>& done, int guardSeconds = 60) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > guardSeconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    QCoreApplication::sendPostedEvents();
    return true;
}

} // namespace quillvoce::test
