#include "DictationService.h"
#include "LogindStandIn.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The machine sleeps while the recogniser works. Sleep stops only a recording: the recogniser is frozen
// with the machine and finishes after the wake, the dictation ends as usual (without the sleep note, which
// belongs to a recording that sleep stopped), and no lock on sleep stays behind.
TEST(SleepDuringTranscription, TheTranscriptionFinishesAfterTheWakeAndNothingStaysBehind) {
    test::PrivateBus bus;
    test::PrivateBus systemBus;
    ASSERT_TRUE(bus.isUp() && systemBus.isUp()) << "no private D-Bus daemon";
    test::LogindStandIn logind(systemBus);
    ASSERT_TRUE(logind.isUp()) << "python3-dbusmock's logind did not come up";
    const test::WhisperStandIn recogniser(QStringLiteral(R"(ready $$
while [ ! -e "$dir/go" ]; do sleep 0.05; done
printf 'Ask not what your country can do for you.' > "$out.txt")"));
    test::DictationService::Places places;
    places.systemBus = systemBus.address();
    test::DictationService service(bus, recogniser, places);
    ASSERT_TRUE(service.start()) << service.errors().toStdString();

    ASSERT_TRUE(service.recordSpeech(2.0)) << service.errors().toStdString();
    ASSERT_TRUE(test::eventually([&] { return logind.delayLocksOfQuillvoce() == 1; }));
    ASSERT_EQ(service.command("toggle").exitCode, 0);
    const std::optional<QString> pid = recogniser.awaitReady();
    ASSERT_TRUE(pid.has_value()) << service.errors().toStdString();
    EXPECT_TRUE(test::eventually([&] { return logind.delayLocksOfQuillvoce() == 0; }));

    ASSERT_TRUE(logind.prepareForSleep(true));
    EXPECT_EQ(service.status(), QStringLiteral("transcribing\n"));
    ASSERT_TRUE(logind.prepareForSleep(false));
    QFile go(recogniser.directory() + QStringLiteral("/go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));

    ASSERT_TRUE(test::eventually([&] {
        return service.command("last").out == QStringLiteral("Ask not what your country can do for you.\n");
    })) << service.errors().toStdString();
    ASSERT_TRUE(service.becomes(QStringLiteral("idle")));
    EXPECT_FALSE(service.lastOutcome().contains(QStringLiteral("sleep")))
        << service.lastOutcome().toStdString();
    EXPECT_EQ(logind.delayLocksOfQuillvoce(), 0);
    EXPECT_EQ(service.sessions(), QStringList());
    EXPECT_TRUE(test::processGone(pid->toInt()));
    EXPECT_EQ(recogniser.calls(), 1);
}

} // namespace
} // namespace quillvoce
