/*
 * Runs the program's commands against a RemoteControl that the test itself publishes on a private
 * D-Bus daemon, and checks exit code, standard output and standard error. The usual path is: set
 * the callbacks, publish, call run() with a verb, then compare what the command printed and what
 * the callbacks recorded in local variables. Other tests leave the service name without an owner,
 * or give it to a bare connection with no remote control behind it, to get the failure sentences.
 * Running with no verb stands for a second start of the program.
 */
#include "app/control/RemoteControl.h"

#include "PrivateBus.h"
#include "QtPrinters.h"
#include "QuillvoceProgram.h"
#include "app/dictation/SessionCoordinator.h"
#include "app/files/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <vector>

namespace quillvoce {
namespace {

using test::QuillvoceProgram::Outcome;
using test::QuillvoceProgram::run;

class RemoteControlTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(bus.isUp()) << "no private D-Bus daemon"; }

    // googletest makes a new fixture object for each test, so a service name taken on this bus in
    // one test is not still held in the next.
    test::PrivateBus bus;
};

TEST_F(RemoteControlTest, CommandsReachTheRunningInstance) {
    RemoteControl remote(bus.connection());
    int toggles = 0;
    int cancels = 0;
    // Captured by reference below: assigning a new phase changes what the next status command
    // gets, without publishing again.
    QString phase = QStringLiteral("recording");
    remote.onToggle = [&] {
        ++toggles;
        return QString();
    };
    remote.onCancel = [&] {
        ++cancels;
        return QString();
    };
    remote.phase = [&] { return phase; };
    // Set from the start, also while the phase is recording, so the first status check shows that
    // the outcome is held back and not merely absent.
    remote.lastOutcome = [] { return QStringLiteral("Notes \u00b7 Inserted in Notes"); };
    remote.lastTranscript = [] { return QStringLiteral("Grüße an Anna.\nZweite Zeile."); };
    ASSERT_EQ(remote.publish(), RemoteControl::Publication::published);

    EXPECT_EQ(run(bus, {QStringLiteral("toggle")}).exitCode, 0);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(run(bus, {QStringLiteral("cancel")}).exitCode, 0);
    EXPECT_EQ(cancels, 1);

    Outcome status = run(bus, {QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_EQ(status.out, QStringLiteral("recording\n")); // the last outcome only when idle

    phase = QStringLiteral("idle");
    status = run(bus, {QStringLiteral("status")});
    EXPECT_EQ(status.out, QStringLiteral("idle\nLast dictation: Notes \u00b7 Inserted in Notes\n"));

    // Where no paste reaches anyone (a Wayland session, no display at all), the transcript is here.
    const Outcome last = run(bus, {QStringLiteral("last")});
    EXPECT_EQ(last.exitCode, 0);
    EXPECT_EQ(last.out, QStringLiteral("Grüße an Anna.\nZweite Zeile.\n"));
}

// A key binding shows no standard error of the service: a refusal reaches the command, which says it and
// fails.
TEST_F(RemoteControlTest, RefusalsAreSaidAndFail) {
    RemoteControl remote(bus.connection());
    remote.onToggle = [] { return QStringLiteral("Select or install a speech model in Settings."); };
    remote.onCancel = [] { return SessionCoordinator::pastingSentence; };
    // No refusal callback is set for this verb: the empty transcript alone makes the command fail,
    // with a sentence that no callback here supplies.
    remote.lastTranscript = [] { return QString(); };
    remote.onPasteLast = [] { return SessionCoordinator::nothingToPasteSentence; };
    ASSERT_EQ(remote.publish(), RemoteControl::Publication::published);
    // paste-last is compared with a literal although its callback returns a constant, so the
    // wording of that constant is pinned too; cancel is compared with the constant itself, so its
    // wording may change without breaking this test.
    const std::pair<const char*, QString> cases[] = {
        {"paste-last", QStringLiteral("There is no transcript to paste yet.")},
        {"toggle", QStringLiteral("Select or install a speech model in Settings.")},
        {"cancel", SessionCoordinator::pastingSentence},
        {"last", QStringLiteral("Nothing has been transcribed since Quillvoce started.")},
    };
    for (const auto& [verb, sentence] : cases) {
        const Outcome answer = run(bus, {QString::fromLatin1(verb)});
        EXPECT_EQ(answer.exitCode, 1) << verb;
        EXPECT_EQ(answer.err, sentence + QLatin1Char('\n')) << verb;
        EXPECT_EQ(answer.out, QString()) << verb;
    }
}

TEST_F(RemoteControlTest, StartAndStopTheHoldAndSayWhyWhenRefused) {
    RemoteControl remote(bus.connection());
    std::vector<char> heard;
    // Empty means accepted; the start callback returns whatever this holds at the time of the
    // call.
    QString refusal;
    remote.onStart = [&] {
        heard.push_back('s');
        return refusal;
    };
    remote.onStop = [&] {
        heard.push_back('e');
        return QString();
    };
    ASSERT_EQ(remote.publish(), RemoteControl::Publication::published);

    Outcome answer = run(bus, {QStringLiteral("start")});
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_EQ(answer.err, QString());
    EXPECT_EQ(run(bus, {QStringLiteral("stop")}).exitCode, 0);

    refusal = QStringLiteral("Download a model in Settings first.");
    answer = run(bus, {QStringLiteral("start")});
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_EQ(answer.err, QStringLiteral("Download a model in Settings first.\n"));
    // The second 's' comes from the refused start: the callback runs and its answer makes the
    // refusal, so it is recorded like the accepted one.
    EXPECT_EQ(heard, (std::vector<char>{'s', 'e', 's'}));
}

TEST_F(RemoteControlTest, WithoutARunningInstanceCommandsFailWithASentence) {
    for (const char* verb : {"toggle", "cancel", "start", "stop", "last", "paste-last", "status"}) {
        const Outcome answer = run(bus, {QString::fromLatin1(verb)});
        EXPECT_EQ(answer.exitCode, 1) << verb;
        EXPECT_EQ(answer.err, QStringLiteral("Quillvoce is not running. Start it first, then try again.\n"))
            << verb;
    }
}

// "Not running" is said only when nobody holds the name; every other failure says what happened.
TEST_F(RemoteControlTest, BusFailuresSayWhatHappened) {
    // A bus whose policy keeps commands from the remote control.
    test::PrivateBus strict(QStringLiteral(R"(<deny send_interface="com.local.quillvoce.Control"/>)"));
    ASSERT_TRUE(strict.isUp());
    RemoteControl guarded(strict.connection());
    // Publishing still works on this bus, because the rule denies messages to the control
    // interface and not the taking of a name.
    ASSERT_EQ(guarded.publish(), RemoteControl::Publication::published);

    // A process that holds the name but offers no remote control.
    const QString impostorName = QStringLiteral("impostor");
    // A connection of its own, opened by name. It registers no object, so a call sent to the
    // service name is answered with UnknownObject.
    QDBusConnection impostor = QDBusConnection::connectToBus(bus.address(), impostorName);
    ASSERT_TRUE(impostor.registerService(RemoteControl::serviceName));

    QProcessEnvironment noBus = bus.environment();
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));

    const struct {
        const char* what;
        QProcessEnvironment environment;
        QString sentenceStart;
    } cases[] = {
        {"the bus refuses the call", strict.environment(),
         QStringLiteral("The session bus does not let this command reach Quillvoce (")},
        {"the name's owner has no remote control", bus.environment(),
         QStringLiteral("Quillvoce did not take the command (org.freedesktop.DBus.Error.UnknownObject: ")},
        {"there is no bus", noBus, QStringLiteral("Could not reach the session bus (")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome answer = run(c.environment, {QStringLiteral("toggle")});
        EXPECT_EQ(answer.exitCode, 1);
        EXPECT_TRUE(answer.err.startsWith(c.sentenceStart)) << answer.err.toStdString();
        // Only both ends are compared, since the text in the brackets is the error's own detail.
        EXPECT_TRUE(answer.err.endsWith(QStringLiteral(").\n"))) << answer.err.toStdString();
    }
    // disconnectFromBus() only drops Qt's named entry while impostor still refers to the
    // connection, so the name is given up explicitly first.
    impostor.unregisterService(RemoteControl::serviceName);
    QDBusConnection::disconnectFromBus(impostorName);
}

TEST_F(RemoteControlTest, ASecondStartHandsOverToTheFirst) {
    RemoteControl first(bus.connection());
    int activations = 0;
    first.onActivate = [&] { ++activations; };
    ASSERT_EQ(first.publish(), RemoteControl::Publication::published);

    // A second instance in this process cannot take the name either.
    const QString otherName = QStringLiteral("second-instance");
    {
        // D-Bus would tell the first connection that it already owns the name, so a refusal needs
        // a second connection. The block ends the last users of that connection before it is
        // dropped by name.
        QDBusConnection other = QDBusConnection::connectToBus(bus.address(), otherName);
        RemoteControl second(other);
        EXPECT_EQ(second.publish(), RemoteControl::Publication::nameTaken);
    }
    QDBusConnection::disconnectFromBus(otherName);

    const Outcome answer = run(bus, {});
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_EQ(answer.out, QStringLiteral("Quillvoce is already running.\n"));
    EXPECT_EQ(activations, 1);
}

// The first instance holds the name but cannot be reached: the second start says so and ends, without
// taking over anything of the first (its session files stay).
TEST_F(RemoteControlTest, ASecondStartThatCannotReachTheFirstEndsAndTouchesNothing) {
    const QString firstsName = QStringLiteral("unreachable-first");
    QDBusConnection first = QDBusConnection::connectToBus(bus.address(), firstsName);
    ASSERT_TRUE(first.registerService(RemoteControl::serviceName));
    // A start that cleaned the temporary root before it settled who holds the name would delete
    // this directory.
    const QString leftover = AppPaths::temporaryRoot() + QStringLiteral("/LEFT-BY-THE-FIRST");
    ASSERT_TRUE(QDir().mkpath(leftover));

    const Outcome answer = run(bus, {});
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_TRUE(
        answer.err.startsWith(QStringLiteral("Quillvoce is already running and could not be reached. ")))
        << answer.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(leftover));

    first.unregisterService(RemoteControl::serviceName);
    QDBusConnection::disconnectFromBus(firstsName);
}

} // namespace
} // namespace quillvoce
