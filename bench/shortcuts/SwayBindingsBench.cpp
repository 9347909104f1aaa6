// From the release of the dictation key that sway binds to `quillvoce stop` until the running program has
// stopped recording, on a headless sway of its own whose configuration holds the lines the program offers
// (scripts/setup's test user under root; run under scripts/ci/with-desktop and with-pulseaudio). The keys
// come from another program's virtual keyboard (wtype), which ends right after the release; the time
// counts from its end, so it is sway running the command plus the command reaching the program over the
// session bus. Prints the median, 90th percentile and worst of the runs, beside hotkey_bench's figure for
// a key the program hears itself on X11.
#include "InstalledProgram.h"
#include "SwaySession.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "app/control/RemoteControl.h"
#include "app/shortcuts/DesktopBindings.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillvoce;
using bench::waitFor;

namespace {

constexpr int runs = 15;

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const test::SwaySession sway(
        QStringLiteral("xkb_layout us"), false,
        swayBindings(FnMode::hold, DictationKey::rightControl).join(QLatin1Char('\n')));
    if (!sway.ready()) {
        std::fputs("sway_bindings_bench: sway did not start (needs scripts/setup's test user)\n", stderr);
        return 1;
    }
    // The command the bindings run, where sway's user finds it; the program itself, set up as after its
    // first run, beside the stand-in recogniser of the tests.
    const QString command = sway.folder() + QStringLiteral("/bin/quillvoce");
    QFile::copy(QStringLiteral(QUILLVOCE_BINARY), command);
    QFile::setPermissions(command, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                       QFile::ExeOther);
    const test::InstalledProgram installed(true);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(installed.program(), QStringList{});
    QDBusInterface control(RemoteControl::serviceName, RemoteControl::objectPath,
                           QStringLiteral("com.local.quillvoce.Control"));
    const auto phase = [&control] {
        const QDBusReply<QString> reply = control.call(QStringLiteral("Phase"));
        return reply.isValid() ? reply.value() : QString();
    };
    if (!waitFor([&] { return !phase().isEmpty(); }, 20)) {
        std::fputs("sway_bindings_bench: the program did not come up on the session bus\n", stderr);
        return 1;
    }

    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        if (!waitFor([&] { return phase() == QStringLiteral("idle"); }, 20)) {
            break;
        }
        QProcess key;
        key.start(QStringLiteral("wtype"),
                  {QStringLiteral("-P"), QStringLiteral("Control_R"), QStringLiteral("-s"),
                   QStringLiteral("1200"), QStringLiteral("-p"), QStringLiteral("Control_R")});
        if (!waitFor([&] { return phase() == QStringLiteral("recording"); }, 5) ||
            !key.waitForFinished(5000)) {
            break;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        if (!waitFor([&] { return phase() != QStringLiteral("recording"); }, 5)) {
            break;
        }
        milliseconds.push_back(static_cast<double>(elapsed.nsecsElapsed()) / 1e6);
    }
    program.kill();
    program.waitForFinished();
    if (milliseconds.size() != runs) {
        std::fprintf(stderr, "sway_bindings_bench: only %zu of %d runs stopped the recording\n",
                     milliseconds.size(), runs);
        return 1;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("key release -> recording stopped through a sway binding: median %.1f ms, p90 %.1f ms, worst "
                "%.1f ms (%d runs)\n",
                milliseconds[runs / 2], milliseconds[(runs * 9) / 10], milliseconds.back(), runs);
    return 0;
}
