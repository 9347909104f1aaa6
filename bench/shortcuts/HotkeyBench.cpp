// The global shortcuts on a real X server (scripts/ci/with-desktop): the time from a key event sent to
// the server until its callback runs on the main thread, and the CPU the listener uses while no key
// moves. The key events come through XTEST from a connection of the benchmark's own; the time counts
// from the moment the request leaves, so it includes the server's handling of it.
#include "XTestKeyboard.h"
#include "app/runtime/QtTimerSource.h"
#include "app/runtime/SystemClock.h"
#include "app/shortcuts/HotkeyService.h"
#include "platform/linux/x11/X11KeyListener.h"

#include <QEventLoop>
#include <QTimer>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace quillvoce {
namespace {

// The service listening on the display, with every callback ending the current wait.
class Listening {
  public:
    explicit Listening(bool holdToTalk) {
        service.holdToTalk = [holdToTalk] { return holdToTalk; };
        service.onToggle = [this] { arrived(); };
        service.onHoldStart = [this] { arrived(); };
        started = service.start();
        // Until the listener has taken stock and grabbed the chord.
        waitFor(std::chrono::milliseconds(300));
    }

    // Runs the event loop until a callback arrives (true) or the guard time passes.
    bool awaitCallback() {
        called_ = false;
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (!called_) {
            loop.exec();
        }
        loop_ = nullptr;
        return called_;
    }

    static void waitFor(std::chrono::milliseconds time) {
        QEventLoop loop;
        QTimer::singleShot(time, &loop, &QEventLoop::quit);
        loop.exec();
    }

    SystemClock clock;
    QtTimerSource timers;
    HotkeyService service{std::make_unique<x11::X11KeyListener>(), clock, timers, nullptr};
    bool started = false;

  private:
    void arrived() {
        called_ = true;
        if (loop_ != nullptr) {
            loop_->quit();
        }
    }

    bool called_ = false;
    QEventLoop* loop_ = nullptr;
};

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Control-Alt-Space: from the Space press to onToggle.
void BM_ChordToToggleCallback(benchmark::State& state) {
    test::XTestKeyboard keyboard;
    Listening listening(true);
    if (!keyboard.isUp() || !listening.started) {
        state.SkipWithError("no X display: run under scripts/ci/with-desktop");
        return;
    }
    for (auto _ : state) {
        keyboard.press(XK_Control_L);
        keyboard.press(XK_Alt_L);
        const auto sent = std::chrono::steady_clock::now();
        keyboard.press(XK_space);
        if (!listening.awaitCallback()) {
            state.SkipWithError("no toggle arrived");
            break;
        }
        state.SetIterationTime(seconds(sent));
        keyboard.release(XK_space);
        keyboard.release(XK_Alt_L);
        keyboard.release(XK_Control_L);
        Listening::waitFor(std::chrono::milliseconds(20));
    }
}
BENCHMARK(BM_ChordToToggleCallback)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

// The dictation key tapped in toggle mode: from its release to onToggle.
void BM_DictationKeyReleaseToToggleCallback(benchmark::State& state) {
    test::XTestKeyboard keyboard;
    Listening listening(false);
    if (!keyboard.isUp() || !listening.started) {
        state.SkipWithError("no X display: run under scripts/ci/with-desktop");
        return;
    }
    for (auto _ : state) {
        keyboard.press(XK_Control_R);
        Listening::waitFor(std::chrono::milliseconds(20));
        const auto sent = std::chrono::steady_clock::now();
        keyboard.release(XK_Control_R);
        if (!listening.awaitCallback()) {
            state.SkipWithError("no toggle arrived");
            break;
        }
        state.SetIterationTime(seconds(sent));
        // Past the debounce of the last tap.
        Listening::waitFor(std::chrono::milliseconds(320));
    }
}
BENCHMARK(BM_DictationKeyReleaseToToggleCallback)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);

// CPU time used so far by the process's threads, the main thread apart (the kernel's per-thread run time
// in nanoseconds, /proc/self/task/N/schedstat).
struct ThreadTimes {
    double main = 0;
    double others = 0;
};

ThreadTimes threadCpuSeconds() {
    ThreadTimes times;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream schedstat(task.path() / "schedstat");
        double runNs = 0;
        schedstat >> runNs;
        (task.path().filename() == std::to_string(::getpid()) ? times.main : times.others) += runNs / 1e9;
    }
    return times;
}

// Five seconds in which no key moves: the listener's thread (with Qt's own threads, if any) apart from
// the main thread's event loop.
void BM_IdleCpu(benchmark::State& state) {
    Listening listening(true);
    if (!listening.started) {
        state.SkipWithError("no X display: run under scripts/ci/with-desktop");
        return;
    }
    ThreadTimes used;
    for (auto _ : state) {
        const ThreadTimes before = threadCpuSeconds();
        Listening::waitFor(std::chrono::seconds(5));
        const ThreadTimes after = threadCpuSeconds();
        used = {after.main - before.main, after.others - before.others};
    }
    state.counters["listener_cpu_ms_per_idle_s"] = used.others * 1000.0 / 5.0;
    state.counters["main_thread_cpu_ms_per_idle_s"] = used.main * 1000.0 / 5.0;
}
BENCHMARK(BM_IdleCpu)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace quillvoce
