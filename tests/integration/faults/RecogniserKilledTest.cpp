#include "DictationService.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The recogniser killed outright (as the kernel's out-of-memory killer does) in the middle of its work.
TEST(RecogniserKilled, TheDictationFailsWithTheCauseAndTheNextOneWorks) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isUp()) << "no private D-Bus daemon";
    // The first two runs (the second is the engine's retry without the graphics processor) wait to be
    // killed; the third is the next dictation's.
    const test::WhisperStandIn recogniser(QStringLiteral(R"(if [ "$call" -le 2 ]; then
    ready $$
    exec sleep 3600
fi
printf 'Ask not what your country can do for you.' > "$out.txt")"));
    test::DictationService service(bus, recogniser, {});
    ASSERT_TRUE(service.start()) << service.errors().toStdString();

    ASSERT_TRUE(service.recordSpeech(2.0)) << service.errors().toStdString();
    ASSERT_EQ(service.command("toggle").exitCode, 0);
    for (int run = 1; run <= 2; ++run) {
        const std::optional<QString> pid = recogniser.awaitReady();
        ASSERT_TRUE(pid.has_value()) << "run " << run << " never started: " << service.errors().toStdString();
        ASSERT_EQ(::kill(pid->toInt(), SIGKILL), 0);
        EXPECT_TRUE(test::eventually([&] { return test::processGone(pid->toInt()); })) << "run " << run;
    }
    ASSERT_TRUE(service.becomes(QStringLiteral("idle")));
    EXPECT_EQ(service.lastOutcome(), QStringLiteral("Transcription failed: terminated by signal 9 (Killed)"));
    EXPECT_EQ(service.sessions(), QStringList());

    ASSERT_TRUE(service.recordSpeech(2.0));
    ASSERT_EQ(service.command("toggle").exitCode, 0);
    ASSERT_TRUE(test::eventually([&] {
        return service.command("last").out == QStringLiteral("Ask not what your country can do for you.\n");
    })) << service.errors().toStdString();
    EXPECT_TRUE(service.becomes(QStringLiteral("idle")));
    EXPECT_EQ(recogniser.calls(), 3);
    EXPECT_EQ(service.sessions(), QStringList());
    EXPECT_TRUE(service.isRunning());
}

} // namespace
} // namespace quillvoce
