#include "platform/linux/portal/RemoteDesktopKeyboard.h"

#include "KWinSession.h"
#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using portal::RemoteDesktopKeyboard;

// The desktop portal as a desktop plays it (remote-desktop-portal.py) on a bus of the test's own, beside
// a headless KWin whose keyboard layout the keys must follow.
class RemoteDesktopKeyboardTest : public testing::Test {
  protected:
    // A portal of interface `version` whose dialogs answer `answers` in turn (0 yes, 1 no), then yes.
    void startPortal(int version, const QString& answers = QString()) {
        portal_.setProcessEnvironment(bus_.environment());
        portal_.setProcessChannelMode(QProcess::ForwardedChannels);
        portal_.start(QStringLiteral(QUILLVOCE_REMOTE_DESKTOP_PORTAL),
                      QStringList{QStringLiteral("--version"), QString::number(version),
                                  QStringLiteral("--answers"), answers, QStringLiteral("--log"),
                                  log_.fileName()});
        ASSERT_TRUE(test::eventually([&] {
            return bus_.connection()
                .interface()
                ->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"))
                .value();
        }));
    }
    void TearDown() override {
        portal_.kill();
        portal_.waitForFinished(5000);
    }

    std::unique_ptr<RemoteDesktopKeyboard> keyboard(const std::string& token = std::string()) {
        return RemoteDesktopKeyboard::create(
            bus_.connection(), wayland::SeatKeymap::create(wayland::WaylandConnection::open()),
            {token, [this](const std::string& kept) { kept_.push_back(kept); }});
    }

    // The portal's calls so far, each as logged.
    std::vector<QJsonObject> calls(const QString& method) {
        std::vector<QJsonObject> found;
        QFile file(log_.fileName());
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QJsonObject call = QJsonDocument::fromJson(line).object();
                if (call.value(QStringLiteral("method")).toString() == method) {
                    found.push_back(call);
                }
            }
        }
        return found;
    }
    // The keys sent so far: the evdev code, negative for a release.
    std::vector<int> keys() {
        std::vector<int> sent;
        for (const QJsonObject& call : calls(QStringLiteral("NotifyKeyboardKeycode"))) {
            const int code = call.value(QStringLiteral("keycode")).toInt();
            sent.push_back(call.value(QStringLiteral("state")).toInt() == 1 ? code : -code);
        }
        return sent;
    }
    // Sends Control+V once the session is granted; false when it never is.
    bool pasteOnceGranted(RemoteDesktopKeyboard& keyboard) {
        return test::eventually([&] { return keyboard.sendPaste(PasteGesture::controlV); });
    }

    test::PrivateBus bus_;
    QTemporaryFile log_;
    QProcess portal_;
    std::vector<std::string> kept_;
    bool opened_ = log_.open();
};

// The paste keys are key positions that give Control+V (Control+Shift+V, Shift+Insert) under the
// compositor's layout, found in the layout that has a Latin V where the first has none.
TEST_F(RemoteDesktopKeyboardTest, SendsTheKeysThatPasteUnderTheCompositorsLayout) {
    struct Case {
        const char* layouts;
        const char* variants;
        PasteGesture gesture;
        std::vector<int> keys;
    };
    const std::vector<Case> cases{
        {"us", "", PasteGesture::controlV, {29, 47, -47, -29}},
        {"us", "dvorak", PasteGesture::controlV, {29, 52, -52, -29}},
        {"ru,us", "", PasteGesture::controlV, {29, 47, -47, -29}},
        {"us", "dvorak", PasteGesture::controlShiftV, {29, 42, 52, -52, -42, -29}},
        {"de", "", PasteGesture::shiftInsert, {42, 110, -110, -42}},
    };
    startPortal(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layouts) + " " + c.variants);
        const test::KWinSession kwin(QString::fromLatin1(c.layouts), QString::fromLatin1(c.variants));
        ASSERT_TRUE(kwin.ready());
        const std::size_t before = keys().size();
        const auto made = keyboard();
        ASSERT_TRUE(made);
        ASSERT_TRUE(test::eventually([&] { return made->sendPaste(c.gesture); }));
        const std::vector<int> all = keys();
        EXPECT_EQ(std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.keys);
    }
}

// Interface version 1 cannot remember the user's answer: one session for the program's life, asked for
// at once, never one per paste. Version 2 keeps the answer as a restore token, which each start replaces.
TEST_F(RemoteDesktopKeyboardTest, AsksOncePerRunAndWhereThePortalCanRemembersTheAnswer) {
    const test::KWinSession kwin;
    ASSERT_TRUE(kwin.ready());
    {
        startPortal(1);
        const auto made = keyboard();
        ASSERT_TRUE(made);
        ASSERT_TRUE(pasteOnceGranted(*made));
        EXPECT_TRUE(made->sendPaste(PasteGesture::controlV));
        EXPECT_EQ(calls(QStringLiteral("Start")).size(), 1u);
        const QJsonObject selected =
            calls(QStringLiteral("SelectDevices")).at(0).value(QStringLiteral("options")).toObject();
        EXPECT_EQ(selected.value(QStringLiteral("types")).toInt(), 1);
        EXPECT_FALSE(selected.contains(QStringLiteral("persist_mode")));
        EXPECT_TRUE(kept_.empty());
        TearDown();
    }
    log_.resize(0);
    startPortal(2);
    for (const std::string token : {"", "token-1"}) {
        SCOPED_TRACE(token);
        const auto made = keyboard(token);
        ASSERT_TRUE(made);
        ASSERT_TRUE(pasteOnceGranted(*made));
        const QJsonObject selected =
            calls(QStringLiteral("SelectDevices")).back().value(QStringLiteral("options")).toObject();
        EXPECT_EQ(selected.value(QStringLiteral("persist_mode")).toInt(), 2);
        EXPECT_EQ(selected.value(QStringLiteral("restore_token")).toString().toStdString(), token);
    }
    EXPECT_EQ(kept_, (std::vector<std::string>{"token-1", "token-2"}));
}

// A "no" sends nothing and says so until the user says yes: the next paste asks again. A session the
// desktop ends (the user stopped it) is asked for again at the next paste too.
TEST_F(RemoteDesktopKeyboardTest, AsksAgainAfterARefusalAndAfterTheDesktopEndedTheSession) {
    const test::KWinSession kwin;
    ASSERT_TRUE(kwin.ready());
    startPortal(1, QStringLiteral("1"));
    const auto made = keyboard();
    ASSERT_TRUE(made);
    ASSERT_TRUE(test::eventually([&] { return made->refusedByUser(); }));
    EXPECT_FALSE(made->sendPaste(PasteGesture::controlV));
    EXPECT_TRUE(made->refusedByUser());
    EXPECT_TRUE(keys().empty());
    ASSERT_TRUE(pasteOnceGranted(*made));
    EXPECT_FALSE(made->refusedByUser());
    EXPECT_EQ(calls(QStringLiteral("Start")).size(), 2u);

    QDBusMessage end = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.quillvoce.Test"), QStringLiteral("EndSessions"));
    ASSERT_EQ(bus_.connection().call(end).type(), QDBusMessage::ReplyMessage);
    const std::size_t sent = keys().size();
    ASSERT_TRUE(pasteOnceGranted(*made));
    EXPECT_EQ(calls(QStringLiteral("Start")).size(), 3u);
    EXPECT_EQ(keys().size(), sent + 4);
    EXPECT_FALSE(made->refusedByUser());
}

// Without a portal that can send keystrokes there is no such keyboard (and the X server's is used).
TEST(RemoteDesktopKeyboardWithoutPortal, IsNone) {
    test::PrivateBus bus;
    const test::KWinSession kwin;
    ASSERT_TRUE(kwin.ready());
    EXPECT_FALSE(RemoteDesktopKeyboard::create(
        bus.connection(), wayland::SeatKeymap::create(wayland::WaylandConnection::open()), {}));
}

} // namespace
} // namespace quillvoce
