#include "platform/linux/logind/LogindSleepMonitor.h"

#include "PrivateBus.h"
#include "TestLoop.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <gtest/gtest.h>
#include <vector>

namespace quillvoce {
namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");

// logind as python-dbusmock's template plays it, on a bus of the test's own.
class LogindSleepMonitorTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isUp()) << "no private D-Bus daemon";
        logind.setProcessEnvironment(bus.environment());
        logind.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                      QStringLiteral("--template"), QStringLiteral("logind")});
        ASSERT_TRUE(test::eventually([&] {
            return bus.connection().interface()->isServiceRegistered(login1).value();
        })) << "python3-dbusmock's logind did not come up";
    }

    void TearDown() override {
        logind.kill();
        logind.waitForFinished(5000);
    }

    // Inhibitor locks as logind lists them: (what, who, why, mode, uid, pid).
    int delayLocksOfQuillvoce() {
        const QDBusMessage reply = bus.connection().call(
            QDBusMessage::createMethodCall(login1, path, QStringLiteral("org.freedesktop.login1.Manager"),
                                           QStringLiteral("ListInhibitors")));
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return -1;
        }
        int count = 0;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            count += (what == QLatin1String("sleep") && who == QLatin1String("Quillvoce") &&
                      mode == QLatin1String("delay"))
                         ? 1
                         : 0;
        }
        list.endArray();
        return count;
    }

    void emitPrepareForSleep(bool start) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            login1, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        message << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
                << QStringLiteral("b") << QVariantList{start};
        ASSERT_EQ(bus.connection().call(message).type(), QDBusMessage::ReplyMessage);
    }

    test::PrivateBus bus;
    QProcess logind;
};

TEST_F(LogindSleepMonitorTest, HoldsADelayLockOnlyWhileAsked) {
    LogindSleepMonitor monitor(bus.connection());
    EXPECT_EQ(delayLocksOfQuillvoce(), 0);
    monitor.holdSleep();
    monitor.holdSleep(); // one lock, however often asked
    ASSERT_TRUE(test::eventually([&] { return monitor.isHolding(); }));
    EXPECT_EQ(delayLocksOfQuillvoce(), 1);
    monitor.releaseSleep();
    EXPECT_TRUE(test::eventually([&] { return delayLocksOfQuillvoce() == 0; }));
}

TEST_F(LogindSleepMonitorTest, ReportsTheComingSleepAndTheWake) {
    LogindSleepMonitor monitor(bus.connection());
    std::vector<char> heard;
    monitor.onWillSleep = [&] { heard.push_back('s'); };
    monitor.onDidWake = [&] { heard.push_back('w'); };
    emitPrepareForSleep(true);
    emitPrepareForSleep(false);
    emitPrepareForSleep(true);
    EXPECT_TRUE(test::eventually([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard, (std::vector<char>{'s', 'w', 's'}));
}

TEST(LogindSleepMonitorWithoutBus, IsSilentlyAbsent) {
    LogindSleepMonitor monitor(QDBusConnection(QStringLiteral("no such connection")));
    monitor.holdSleep();
    EXPECT_FALSE(monitor.isHolding());
    monitor.releaseSleep();
}

} // namespace
} // namespace quillvoce
