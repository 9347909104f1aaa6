#include "app/control/RemoteControl.h"

#include "PrivateBus.h"
#include "QtPrinters.h"
#include "TestLoop.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <vector>

namespace quillvoce {
namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the real program against the test's bus, keeping the event loop turning so that this process
// can answer the program's calls.
ProgramRun runProgram(const test::PrivateBus& bus, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(bus.environment());
    test::TestLoop loop;
    QObject::connect(&process, &QProcess::finished, [&] { loop.quit(); });
    process.start(QStringLiteral(QUILLVOCE_BINARY), arguments);
    EXPECT_TRUE(loop.run()) << "the program did not finish";
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

class RemoteControlTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(bus.isUp()) << "no private D-Bus daemon"; }

    test::PrivateBus bus;
};

TEST_F(RemoteControlTest, CommandsReachTheRunningInstance) {
    RemoteControl remote(bus.connection());
    int toggles = 0;
    int cancels = 0;
    QString phase = QStringLiteral("recording");
    remote.onToggle = [&] { ++toggles; };
    remote.onCancel = [&] { ++cancels; };
    remote.phase = [&] { return phase; };
    remote.lastOutcome = [] { return QStringLiteral("Notes \u00b7 Inserted in Notes"); };
    ASSERT_TRUE(remote.publish());

    EXPECT_EQ(runProgram(bus, {QStringLiteral("toggle")}).exitCode, 0);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(runProgram(bus, {QStringLiteral("cancel")}).exitCode, 0);
    EXPECT_EQ(cancels, 1);

    ProgramRun status = runProgram(bus, {QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_EQ(status.out, QStringLiteral("recording\n")); // the last outcome only when idle

    phase = QStringLiteral("idle");
    status = runProgram(bus, {QStringLiteral("status")});
    EXPECT_EQ(status.out, QStringLiteral("idle\nLast dictation: Notes \u00b7 Inserted in Notes\n"));
}

TEST_F(RemoteControlTest, StartAndStopTheHoldAndSayWhyWhenRefused) {
    RemoteControl remote(bus.connection());
    std::vector<char> heard;
    QString refusal;
    remote.onStart = [&] {
        heard.push_back('s');
        return refusal;
    };
    remote.onStop = [&] {
        heard.push_back('e');
        return QString();
    };
    ASSERT_TRUE(remote.publish());

    ProgramRun run = runProgram(bus, {QStringLiteral("start")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(runProgram(bus, {QStringLiteral("stop")}).exitCode, 0);

    refusal = QStringLiteral("Download a model in Settings first.");
    run = runProgram(bus, {QStringLiteral("start")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("Download a model in Settings first.\n"));
    EXPECT_EQ(heard, (std::vector<char>{'s', 'e', 's'}));
}

TEST_F(RemoteControlTest, WithoutARunningInstanceCommandsFailWithASentence) {
    for (const char* verb : {"toggle", "cancel", "start", "stop", "status"}) {
        const ProgramRun run = runProgram(bus, {QString::fromLatin1(verb)});
        EXPECT_EQ(run.exitCode, 1) << verb;
        EXPECT_EQ(run.err, QStringLiteral("Quillvoce is not running. Start it first, then try again.\n"))
            << verb;
    }
}

TEST_F(RemoteControlTest, ASecondStartHandsOverToTheFirst) {
    RemoteControl first(bus.connection());
    int activations = 0;
    first.onActivate = [&] { ++activations; };
    ASSERT_TRUE(first.publish());

    // A second instance in this process cannot take the name either.
    const QString otherName = QStringLiteral("second-instance");
    {
        QDBusConnection other = QDBusConnection::connectToBus(bus.address(), otherName);
        RemoteControl second(other);
        EXPECT_FALSE(second.publish());
    }
    QDBusConnection::disconnectFromBus(otherName);

    const ProgramRun run = runProgram(bus, {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QStringLiteral("Quillvoce is already running.\n"));
    EXPECT_EQ(activations, 1);
}

} // namespace
} // namespace quillvoce
