// From TextInsertionService::insert to the text in a GTK editor's field as read back through the
// accessibility bus, without the wait before the clipboard is put back. Runs on the desktop of
// scripts/ci/with-desktop with mousepad focused; prints the median, 90th percentile and worst of the runs.
#include "RealDesktop.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace quillvoce;
using bench::waitFor;

namespace {

constexpr int runs = 20;

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    test::RealDesktop desktop;
    ActiveWindow& windows = desktop.windows;

    QProcess editor;
    editor.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server")});
    atspi::AtspiAccessibility reader;
    std::optional<AccessibleElement> field;
    if (!waitFor(
            [&] {
                const auto front = windows.frontmost();
                field = front && front->pid == editor.processId() ? reader.focusedElement(front->pid)
                                                                  : std::nullopt;
                return field.has_value();
            },
            20)) {
        std::fputs("insertion_bench: mousepad did not come up focused (run under scripts/ci/with-desktop)\n",
                   stderr);
        return 1;
    }

    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        const std::string word = "word" + std::to_string(run) + " ";
        std::atomic<bool> seen{false};
        QElapsedTimer elapsed;
        elapsed.start();
        // The reader watches the field from a thread of its own, as fast as the bus answers.
        std::thread watcher([&] {
            while (!seen && elapsed.elapsed() < 10'000) {
                const auto text = reader.text(*field);
                if (text && text->find(word) != std::string::npos) {
                    milliseconds.push_back(static_cast<double>(elapsed.nsecsElapsed()) / 1e6);
                    seen = true;
                }
                // Often enough to resolve a millisecond, seldom enough not to keep the editor busy.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        bool finished = false;
        desktop.service.insert(QString::fromStdString(word), {}).then([&](TextInsertion::Result) {
            finished = true;
        });
        waitFor([&] { return finished; }, 15);
        seen = true;
        watcher.join();
    }
    editor.kill();
    editor.waitForFinished();

    if (milliseconds.size() != runs) {
        std::fprintf(stderr, "insertion_bench: the text arrived in %zu of %d runs\n", milliseconds.size(),
                     runs);
        return 1;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf(
        "insert to text in a GTK field (mousepad, %d runs): median %.1f ms, p90 %.1f ms, worst %.1f ms\n",
        runs, milliseconds[runs / 2], milliseconds[runs * 9 / 10], milliseconds.back());
    return 0;
}
