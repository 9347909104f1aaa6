/*
 * Starts the test program a second time as the parent of a child process, kills that parent and
 * expects the child to vanish as well.
 */
#include "ChildProcessHost.h"
#include "ProcessWatch.h"
#include "WhisperStandIn.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// When the program dies, however suddenly, the recogniser it started goes with it.
TEST(ChildProcessDeathTest, ChildDiesWithItsParent) {
    // The script reports its own process id, and exec keeps that id, so the number read below
    // belongs to the sleeping process.
    const test::WhisperStandIn standIn(QStringLiteral("ready $$\nexec sleep 3600"));
    QProcess host;
    host.start(QCoreApplication::applicationFilePath(),
               {QLatin1String(test::ChildProcessHost::flag), standIn.program(),
                standIn.directory() + QStringLiteral("/stderr.txt")});
    const std::optional<QString> ready = standIn.awaitReady();
    ASSERT_TRUE(ready);
    const pid_t child = ready->toInt();

    // On Unix this is SIGKILL, so the host gets no chance to stop its child itself.
    host.kill();
    ASSERT_TRUE(host.waitForFinished());
    EXPECT_TRUE(test::ProcessWatch::awaitExit(child)) << "the child outlived its parent";
}

} // namespace
} // namespace quillvoce
