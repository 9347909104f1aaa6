#include "DictationService.h"
#include "QtPrinters.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The session bus goes away under the running program (its daemon crashed, or was restarted) and a new
// one comes up at the same address. The program lives on, takes its remote control's name on the new bus,
// and dictates again.
TEST(SessionBusRestart, TheProgramLivesOnAndIsReachedOnTheNewBus) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isUp()) << "no private D-Bus daemon";
    const test::WhisperStandIn recogniser(
        QStringLiteral("printf 'Ask not what your country can do for you.' > \"$out.txt\""));
    test::DictationService service(bus, recogniser, {});
    ASSERT_TRUE(service.start()) << service.errors().toStdString();
    ASSERT_EQ(service.status(), QStringLiteral("idle\n"));

    bus.stop();
    test::TestLoop without;
    QTimer::singleShot(2000, [&] { without.quit(); });
    without.run();
    ASSERT_TRUE(service.isRunning()) << service.errors().toStdString();

    ASSERT_TRUE(bus.start());
    ASSERT_TRUE(test::eventually([&] { return service.status() == QStringLiteral("idle\n"); }))
        << service.errors().toStdString();
    ASSERT_TRUE(service.switchAccessibilityOn());
    ASSERT_TRUE(service.recordSpeech(2.0))
        << service.status().toStdString() << service.errors().toStdString();
    ASSERT_EQ(service.command("toggle").exitCode, 0);
    EXPECT_TRUE(test::eventually([&] {
        return service.command("last").out == QStringLiteral("Ask not what your country can do for you.\n");
    })) << service.status().toStdString()
        << service.errors().toStdString();
    EXPECT_TRUE(service.becomes(QStringLiteral("idle")));
    EXPECT_EQ(service.sessions(), QStringList());
}

} // namespace
} // namespace quillvoce
