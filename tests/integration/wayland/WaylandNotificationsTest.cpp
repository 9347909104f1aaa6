#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "SwaySession.h"
#include "WaylandDictation.h"
#include "platform/linux/wayland/DataControlDevice.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using wayland::DataControlDevice;

// One notification as mako lists it.
struct Listed {
    std::uint32_t id = 0;
    QString application;
    QString summary;
    QVariantMap actions;
    bool operator==(const Listed&) const = default;
};

// mako, sway's notification server, on the session's bus; asked what it shows with its own makoctl.
class Mako {
  public:
    Mako() : app_(QStringLiteral("mako"), {}) {}

    // What it shows, newest first; none when it cannot be asked.
    std::optional<std::vector<Listed>> shown() const {
        const std::optional<QByteArray> output =
            test::runXClient(QStringLiteral("makoctl"), {QStringLiteral("list")});
        if (!output) {
            return std::nullopt;
        }
        // busctl's form: every value with its D-Bus type beside it.
        const QJsonArray list = QJsonDocument::fromJson(*output)[QStringLiteral("data")][0].toArray();
        std::vector<Listed> listed;
        for (const QJsonValue& entry : list) {
            const auto field = [&entry](const char* name) { return entry[QLatin1String(name)]["data"]; };
            listed.push_back({static_cast<std::uint32_t>(field("id").toInteger()),
                              field("app-name").toString(), field("summary").toString(),
                              field("actions").toObject().toVariantMap()});
        }
        return listed;
    }

    // Exactly one notification, of Quillvoce's, saying `summary`.
    bool showsOnly(const QString& summary) const {
        const auto listed = shown();
        return listed && listed->size() == 1 && listed->front().application == QStringLiteral("Quillvoce") &&
               listed->front().summary == summary;
    }

    // Presses the button `action` of notification `id`, as a click on it would.
    static bool invoke(std::uint32_t id, const QString& action) {
        return test::runXClient(QStringLiteral("makoctl"),
                                {QStringLiteral("invoke"), QStringLiteral("-n"), QString::number(id), action})
            .has_value();
    }

  private:
    test::LaunchedApp app_;
};

// A sway session without X, where Quillvoce is a native Wayland program and its card would take the focus
// from foot: each dictation's outcome is a notification of the desktop's notification server instead, gone
// when the card would have gone; where nothing had the focus, the recovery's "Copy text" button copies the
// transcript; the next dictation takes the last outcome away; foot keeps the focus throughout.
TEST(WaylandNotifications, OutcomesAreNotifiedAndTheRecoveryButtonCopiesTheTranscript) {
    const test::SwaySession sway;
    ASSERT_TRUE(sway.ready());
    const Mako mako;
    ASSERT_TRUE(test::eventually([&] { return mako.shown().has_value(); }));
    std::optional<test::FootTerminal> foot(std::in_place);
    ASSERT_TRUE(test::eventually([&] { return sway.focusedApplication() == QStringLiteral("foot"); }));
    const auto user = DataControlDevice::create(wayland::WaylandConnection::open());
    ASSERT_TRUE(user);
    const auto transcriptCopied = [&] {
        const auto copied = user->read(DataControlDevice::Selection::clipboard, 1 << 20);
        return copied && !copied->empty() && copied->front().bytes == "Hello from the microphone.";
    };

    const test::InstalledProgram installed(true);
    const test::LaunchedApp service(installed.program(), {});
    ASSERT_TRUE(
        test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("idle"); }));
    test::dictate(installed);
    EXPECT_TRUE(test::eventually([&] { return mako.showsOnly(QStringLiteral("Pasted in Foot")); }))
        << mako.shown().value_or(std::vector<Listed>()).size();
    EXPECT_EQ(foot->typed(), QStringLiteral("Hello from the microphone."));
    EXPECT_EQ(sway.focusedApplication(), QStringLiteral("foot"));
    // The card would hide 2.5 s after it showed this.
    EXPECT_TRUE(test::eventually([&] { return mako.shown() == std::optional(std::vector<Listed>()); }));

    // Nothing has the focus now.
    foot.reset();
    ASSERT_TRUE(test::eventually([&] { return sway.focusedApplication().isEmpty(); }));
    test::dictate(installed);
    const QString reason = QStringLiteral("No text field to paste into. Copy your transcript instead.");
    ASSERT_TRUE(test::eventually([&] { return mako.showsOnly(reason); }));
    const Listed recovery = mako.shown()->front();
    // A button, and the click on the notification itself (mako shows no buttons).
    ASSERT_EQ(recovery.actions.size(), 2);
    ASSERT_TRUE(recovery.actions.contains(QStringLiteral("default")));
    QStringList keys = recovery.actions.keys();
    keys.removeAll(QStringLiteral("default"));
    ASSERT_EQ(keys.size(), 1);
    const QString button = keys.constFirst();
    EXPECT_EQ(recovery.actions.value(button).toString(), QStringLiteral("Copy text"));
    EXPECT_EQ(recovery.actions.value(QStringLiteral("default")).toString(), QStringLiteral("Copy text"));

    const QString picture = QStringLiteral(QUILLVOCE_SCREENSHOT_DIR "/notification-on-sway.png");
    QDir().mkpath(QStringLiteral(QUILLVOCE_SCREENSHOT_DIR));
    EXPECT_TRUE(test::runXClient(QStringLiteral("grim"), {picture}));
    EXPECT_FALSE(QImage(picture).isNull());

    ASSERT_TRUE(user->write(DataControlDevice::Selection::clipboard, test::usersClipboard));
    ASSERT_TRUE(Mako::invoke(recovery.id, button));
    EXPECT_TRUE(test::eventually(transcriptCopied));
    EXPECT_TRUE(test::eventually([&] { return mako.showsOnly(QStringLiteral("Copied to clipboard")); }));

    // Once more, clicked; the next dictation's recording takes the outcome away.
    ASSERT_TRUE(test::eventually([&] { return mako.shown() == std::optional(std::vector<Listed>()); }));
    ASSERT_TRUE(user->write(DataControlDevice::Selection::clipboard, test::usersClipboard));
    test::dictate(installed);
    ASSERT_TRUE(test::eventually([&] { return mako.showsOnly(reason); }));
    ASSERT_TRUE(Mako::invoke(mako.shown()->front().id, QStringLiteral("default")));
    EXPECT_TRUE(test::eventually([&] { return mako.showsOnly(QStringLiteral("Copied to clipboard")); }));
    EXPECT_TRUE(test::eventually(transcriptCopied));
    test::dictate(installed);
    ASSERT_TRUE(test::eventually([&] { return mako.showsOnly(reason); }));
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    EXPECT_TRUE(test::eventually([&] { return mako.shown() == std::optional(std::vector<Listed>()); }));
    EXPECT_EQ(installed.run({QStringLiteral("cancel")}), QString());
}

} // namespace
} // namespace quillvoce
