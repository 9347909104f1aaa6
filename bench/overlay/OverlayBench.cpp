#include "TestEnvironment.h"
#include "app/runtime/QtTimerSource.h"
#include "app/settings/PreferencesStore.h"
#include "platform/linux/x11/X11FloatingPanels.h"
#include "ui/OverlayController.h"
#include "ui/OverlayPanel.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <xcb/xcb.h>

namespace quillvoce {
namespace {

using Clock = std::chrono::steady_clock;
using Phase = OverlayModel::Phase;

// A round trip to the X server: everything sent before it has been handled when it returns.
void syncWithServer() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
}

// Turns the event loop until `done` holds; false after a guard time.
bool turnUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    poll.start(0);
    loop.exec();
    return done();
}

void turnFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

long contextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

struct Overlay {
    QTemporaryDir directory;
    DefaultsDatabase defaults{directory.path() + QStringLiteral("/defaults.json")};
    PreferencesStore preferences{defaults};
    QtTimerSource timers;
    std::unique_ptr<x11::X11FloatingPanels> panels = x11::X11FloatingPanels::forApplication();
    OverlayController controller{preferences, timers, *panels};
    int frames = 0;

    Overlay() {
        QObject::connect(&controller.panel(), &QQuickWindow::frameSwapped, [this] { ++frames; });
    }

    // Seconds from the request to the first frame of the card on the server.
    double showAndTime(const Phase& phase) {
        const int before = frames;
        const auto requested = Clock::now();
        controller.show(phase, QRectF(200, 200, 800, 600), std::nullopt);
        if (!turnUntil([&] { return frames > before; })) {
            return -1;
        }
        syncWithServer();
        return std::chrono::duration<double>(Clock::now() - requested).count();
    }

    void hideAndWait() {
        controller.hide(0);
        turnUntil([&] { return !controller.panel().isVisible(); });
        syncWithServer();
        turnFor(20);
    }
};

Overlay* overlay = nullptr;

// From a show request with the card hidden to its first frame on the X server (scripts/ci/with-desktop:
// Xvfb and openbox), the window mapped afresh each time as at the start of a dictation.
void showToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        overlay->hideAndWait();
        const double seconds = overlay->showAndTime(Phase::recording());
        if (seconds < 0) {
            state.SkipWithError("no frame arrived");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(showToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// From a new phase on the shown card (the recording becoming the spinner) to its first frame.
void phaseChangeToFirstFrame(benchmark::State& state) {
    overlay->showAndTime(Phase::recording());
    bool recording = true;
    for (auto _ : state) {
        recording = !recording;
        const double seconds = overlay->showAndTime(recording ? Phase::recording() : Phase::transcribing());
        if (seconds < 0) {
            state.SkipWithError("no frame arrived");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(phaseChangeToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
} // namespace quillvoce

// The overlay's costs that a benchmark loop cannot repeat are measured once, before the loops: building
// the card, its first showing in the process, and what the hidden card adds to the resident memory and
// wakes the process for. `--opengl` draws with OpenGL instead of the processor, for comparison.
int main(int argc, char** argv) {
    using namespace quillvoce;
    const bool openGl = argc > 1 && std::strcmp(argv[1], "--opengl") == 0;
    if (std::getenv("DISPLAY") == nullptr) {
        std::fputs("the overlay benchmark needs an X server: run it under scripts/ci/with-desktop\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QQuickWindow::setGraphicsApi(openGl ? QSGRendererInterface::OpenGL : QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    turnFor(200);
    const long residentBefore = residentKilobytes();

    const auto building = Clock::now();
    Overlay measured;
    const double buildSeconds = std::chrono::duration<double>(Clock::now() - building).count();
    const double firstShowSeconds = measured.showAndTime(Phase::recording());
    measured.hideAndWait();
    turnFor(1000);
    const long residentHidden = residentKilobytes();
    const long switchesBefore = contextSwitches();
    turnFor(5000);
    const long idleSwitches = contextSwitches() - switchesBefore;

    std::printf("overlay drawn with %s\n", openGl ? "OpenGL" : "the processor (Qt Quick software)");
    std::printf("building the card (QML, window):          %7.1f ms\n", buildSeconds * 1000);
    std::printf("first show in the process to first frame: %7.1f ms\n", firstShowSeconds * 1000);
    std::printf("resident memory before the overlay:       %7.1f MB\n", residentBefore / 1024.0);
    std::printf("added by the overlay, card shown once and hidden: %5.1f MB\n",
                (residentHidden - residentBefore) / 1024.0);
    std::printf("context switches in 5 s idle, card hidden: %6ld\n", idleSwitches);

    overlay = &measured;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
