#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "KWinSession.h"
#include "WaylandDictation.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/wayland/DataControlDevice.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using wayland::DataControlDevice;

// In a KDE Plasma session (KWin with the desktop portal, no X server), which offers no virtual keyboard
// and lists its windows to nobody: the keystroke goes through the portal's remote desktop session and
// the focused window is found on the accessibility bus. Under each layout (Control+V is another key under
// Dvorak, and Russian has no Latin V), the first dictation and the next land whole in a native Qt
// application, and the user's clipboard of several types comes back byte for byte.
TEST(KWinDictation, DictationsLandInANativeQtWindowUnderEveryLayoutAndTheClipboardComesBack) {
    test::KWinSession kwin;
    ASSERT_TRUE(kwin.ready());
    const auto user = DataControlDevice::create(wayland::WaylandConnection::open());
    ASSERT_TRUE(user);
    std::optional<test::LaunchedApp> target;
    {
        const test::ScopedEnvironmentVariable platform("QT_QPA_PLATFORM", "wayland");
        target.emplace(QStringLiteral(QUILLVOCE_TEXT_TARGET),
                       QStringList{QStringLiteral("--focus"), QStringLiteral("plain")});
    }
    atspi::AtspiAccessibility accessibility;
    ASSERT_TRUE(test::eventually([&] {
        return target->printed(QStringLiteral("ready")) && accessibility.activeWindows().size() == 1 &&
               accessibility.activeWindows().front().pid == target->pid() &&
               accessibility.focusedElement(target->pid()).has_value();
    }));
    const test::InstalledProgram installed(true);
    const test::LaunchedApp service(installed.program(), {});
    ASSERT_TRUE(
        test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("idle"); }));

    struct Case {
        const char* layouts;
        const char* variants;
    };
    QString expected;
    // The layout changes while Quillvoce runs, as a user changes it.
    for (const Case& c : {Case{"us", ""}, Case{"us", "dvorak"}, Case{"ru,us", ""}}) {
        SCOPED_TRACE(std::string(c.layouts) + " " + c.variants);
        ASSERT_TRUE(kwin.setLayouts(QString::fromLatin1(c.layouts), QString::fromLatin1(c.variants)));
        ASSERT_TRUE(user->write(DataControlDevice::Selection::clipboard, test::usersClipboard));
        test::dictate(installed);
        expected += QStringLiteral("Hello from the microphone.");
        EXPECT_TRUE(test::eventually([&] {
            return target->printed(QStringLiteral("text plain ") + expected);
        })) << target->lines().join('\n').toStdString();
        EXPECT_TRUE(test::eventually([&] {
            return installed.run({QStringLiteral("status")}) ==
                   QStringLiteral("idle\nLast dictation: Text Target \u00b7 Inserted in Text Target\n");
        })) << installed.run({QStringLiteral("status")}).toStdString();
        EXPECT_TRUE(test::eventually([&] {
            return user->read(DataControlDevice::Selection::clipboard, 1 << 20) ==
                   std::optional(test::usersClipboard);
        }));
    }
}

} // namespace
} // namespace quillvoce
