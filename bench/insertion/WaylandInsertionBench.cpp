// From TextInsertionService::insert to the text arriving in a foot terminal on a headless sway of its own,
// through the Wayland backends the program picks there (data control, the virtual keyboard, the
// compositor's window list), without the wait before the clipboard is put back. Prints the median, 90th
// percentile and worst of the runs, for comparison with insertion_bench's figure on X11.
#include "SwaySession.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "app/dictation/TextInsertionService.h"
#include "app/runtime/QtTimerSource.h"
#include "app/runtime/SystemClock.h"
#include "app/runtime/WorkerThread.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "shell/DesktopBackends.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillvoce;
using bench::waitFor;

namespace {

constexpr int runs = 20;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const test::SwaySession sway;
    if (!sway.ready()) {
        std::fputs("wayland_insertion_bench: sway did not start (needs scripts/setup's test user)\n", stderr);
        return 1;
    }
    const QTemporaryDir folder;
    const QString typed = folder.filePath(QStringLiteral("typed"));
    QProcess foot;
    foot.start(QStringLiteral("foot"), {QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("stty raw -echo; exec cat > '%1'").arg(typed)});
    if (!waitFor([&] { return sway.focusedApplication() == QStringLiteral("foot"); }, 20)) {
        std::fputs("wayland_insertion_bench: foot did not come up focused\n", stderr);
        return 1;
    }
    const DesktopBackends desktop = DesktopBackends::forSession("com.local.quillvoce");
    atspi::AtspiAccessibility accessibility;
    WorkerThread calls;
    QtTimerSource timers;
    SystemClock clock;
    TextInsertionService service{TextInsertionService::Desktop{*desktop.windows, accessibility, *desktop.keyboard,
                                                               *desktop.clipboard, *desktop.primary, calls,
                                                               timers, clock}};

    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        // A terminal is given one trimmed line: no spaces to lose at the ends.
        const QByteArray word = "<word" + QByteArray::number(run) + ">";
        QElapsedTimer elapsed;
        elapsed.start();
        bool finished = false;
        bool seen = false;
        service.insert(QString::fromUtf8(word), {}).then([&](TextInsertion::Result) { finished = true; });
        waitFor(
            [&] {
                if (!seen && contents(typed).contains(word)) {
                    milliseconds.push_back(static_cast<double>(elapsed.nsecsElapsed()) / 1e6);
                    seen = true;
                }
                return finished;
            },
            15);
    }
    foot.kill();
    foot.waitForFinished();
    if (milliseconds.size() != runs) {
        std::fprintf(stderr, "wayland_insertion_bench: the text arrived in %zu of %d runs\n", milliseconds.size(),
                     runs);
        return 1;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("insert to text in foot on sway (Wayland, %d runs): median %.1f ms, p90 %.1f ms, worst %.1f ms\n",
                runs, milliseconds[runs / 2], milliseconds[runs * 9 / 10], milliseconds.back());
    return 0;
}
