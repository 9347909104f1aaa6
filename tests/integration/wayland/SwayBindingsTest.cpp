#include "InstalledProgram.h"
#include "SwaySession.h"
#include "WaylandDictation.h"
#include "app/shortcuts/DesktopBindings.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// A sway user's shortcuts: the lines the tray offers, in sway's configuration, run the commands as sway's
// user (on the session bus both reach). Keys come from another program's virtual keyboard, as sway reads
// any keyboard. Right Ctrl held records and its release pastes into the focused terminal; Control+Alt+Space
// starts and stops a dictation; Control+Alt+Escape cancels one, and nothing is pasted.
TEST(SwayBindings, TheOfferedBindingsRecordWhileTheKeyIsHeldToggleAndCancel) {
    const test::SwaySession sway(
        QStringLiteral("xkb_layout us"), false,
        swayBindings(FnMode::hold, DictationKey::rightControl).join(QLatin1Char('\n')));
    ASSERT_TRUE(sway.ready());
    // The command the bindings run, where sway's user finds it.
    const QString command = sway.folder() + QStringLiteral("/bin/quillvoce");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLVOCE_BINARY), command));
    ASSERT_TRUE(QFile::setPermissions(command, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther));
    const test::FootTerminal foot;
    ASSERT_TRUE(test::eventually([&] { return sway.focusedApplication() == QStringLiteral("foot"); }));
    const test::InstalledProgram installed(true);
    const test::LaunchedApp service(installed.program(), {});
    ASSERT_TRUE(
        test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("idle"); }));
    const auto recording = [&] { return installed.run({QStringLiteral("status")}).startsWith("recording"); };
    const auto idle = [&] { return installed.run({QStringLiteral("status")}).startsWith("idle"); };
    const QString text = QStringLiteral("Hello from the microphone.");

    // Held: wtype holds the key down while the tone plays.
    QProcess hold;
    hold.start(QStringLiteral("wtype"),
               {QStringLiteral("-P"), QStringLiteral("Control_R"), QStringLiteral("-s"),
                QStringLiteral("4000"), QStringLiteral("-p"), QStringLiteral("Control_R")});
    ASSERT_TRUE(test::eventually(recording));
    test::speak();
    ASSERT_TRUE(hold.waitForFinished(10000));
    EXPECT_TRUE(test::eventually([&] { return foot.typed() == text; })) << foot.typed().toStdString();
    ASSERT_TRUE(test::eventually(idle));

    const QStringList chord{QStringLiteral("-M"),  QStringLiteral("ctrl"), QStringLiteral("-M"),
                            QStringLiteral("alt"), QStringLiteral("-k"),   QStringLiteral("space"),
                            QStringLiteral("-m"),  QStringLiteral("alt"),  QStringLiteral("-m"),
                            QStringLiteral("ctrl")};
    ASSERT_TRUE(test::runXClient(QStringLiteral("wtype"), chord));
    ASSERT_TRUE(test::eventually(recording));
    test::speak();
    ASSERT_TRUE(test::runXClient(QStringLiteral("wtype"), chord));
    EXPECT_TRUE(test::eventually([&] { return foot.typed() == text + text; })) << foot.typed().toStdString();
    ASSERT_TRUE(test::eventually(idle));

    ASSERT_TRUE(test::runXClient(QStringLiteral("wtype"), chord));
    ASSERT_TRUE(test::eventually(recording));
    ASSERT_TRUE(test::runXClient(QStringLiteral("wtype"),
                                 {QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-M"),
                                  QStringLiteral("alt"), QStringLiteral("-k"), QStringLiteral("Escape"),
                                  QStringLiteral("-m"), QStringLiteral("alt"), QStringLiteral("-m"),
                                  QStringLiteral("ctrl")}));
    EXPECT_TRUE(test::eventually(idle));
    EXPECT_EQ(foot.typed(), text + text);
    EXPECT_EQ(sway.focusedApplication(), QStringLiteral("foot"));
}

} // namespace
} // namespace quillvoce
