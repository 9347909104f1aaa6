#include "WaylandDictation.h"

#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "SwaySession.h"
#include "platform/linux/wayland/DataControlDevice.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using wayland::DataControlDevice;

// In a sway session with no X server at all, under each keyboard layout (Control+V is other keys in some,
// and Russian has no Latin V of its own), the first dictation after Quillvoce starts lands whole in a
// native Wayland terminal, and so does one after another keyboard typed (compositors have dropped the
// first key of a keyboard they switch to), and so does the transcript pasted again; the user's clipboard of
// several types comes back byte for byte each time.
TEST(WaylandDictation, DictationsLandWholeInFootUnderEveryLayoutAndTheClipboardComesBack) {
    for (const char* keyboard :
         {"xkb_layout us", "xkb_layout de", "xkb_layout ru,us", "xkb_layout us\nxkb_variant dvorak"}) {
        SCOPED_TRACE(keyboard);
        const test::SwaySession sway(QString::fromLatin1(keyboard));
        ASSERT_TRUE(sway.ready());
        const test::FootTerminal foot;
        ASSERT_TRUE(test::eventually([&] { return sway.focusedApplication() == QStringLiteral("foot"); }));
        const auto user = DataControlDevice::create(wayland::WaylandConnection::open());
        ASSERT_TRUE(user);
        ASSERT_TRUE(user->write(DataControlDevice::Selection::clipboard, test::usersClipboard));

        const test::InstalledProgram installed(true);
        const test::LaunchedApp service(installed.program(), {});
        ASSERT_TRUE(
            test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("idle"); }));
        test::dictate(installed);

        EXPECT_TRUE(test::eventually([&] {
            return foot.typed() == QStringLiteral("Hello from the microphone.");
        })) << foot.typed().toStdString();
        EXPECT_TRUE(test::eventually([&] {
            return installed.run({QStringLiteral("status")}) ==
                   QStringLiteral("idle\nLast dictation: Foot \u00b7 Pasted in Foot\n");
        })) << installed.run({QStringLiteral("status")}).toStdString();
        EXPECT_TRUE(test::eventually([&] {
            return user->read(DataControlDevice::Selection::clipboard, 1 << 20) ==
                   std::optional(test::usersClipboard);
        }));
        EXPECT_EQ(sway.focusedApplication(), QStringLiteral("foot"));
        // Another keyboard typed in between (the user's own, here another program's virtual one): the seat
        // switches keyboards, and the next paste still arrives whole.
        ASSERT_TRUE(test::runXClient(QStringLiteral("wtype"), {QStringLiteral("--"), QStringLiteral("  ")}));
        ASSERT_TRUE(test::eventually([&] { return foot.typed().endsWith(QLatin1Char(' ')); }));
        test::dictate(installed);
        EXPECT_TRUE(test::eventually([&] {
            return foot.typed().endsWith(QStringLiteral(" Hello from the microphone."));
        })) << foot.typed().toStdString();

        // The last transcript pasted again through the clipboard, which is the user's once more afterwards.
        ASSERT_TRUE(
            test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("idle"); }));
        EXPECT_EQ(installed.run({QStringLiteral("paste-last")}), QString());
        EXPECT_TRUE(test::eventually([&] {
            return foot.typed().endsWith(
                QStringLiteral(" Hello from the microphone.Hello from the microphone."));
        })) << foot.typed().toStdString();
        EXPECT_TRUE(test::eventually([&] {
            return installed.run({QStringLiteral("status")}).startsWith(QStringLiteral("idle")) &&
                   user->read(DataControlDevice::Selection::clipboard, 1 << 20) ==
                       std::optional(test::usersClipboard);
        }));
    }
}

// A session whose display cannot be reached (a compositor gone, or a platform the user chose that is not
// there): the program runs without windows, and a dictation still ends with the transcript kept.
TEST(WaylandDictation, WithoutADisplayToReachTheProgramStillRunsAndDictates) {
    struct Case {
        const char* name;
        std::optional<std::string> platform;
    };
    for (const Case& c :
         {Case{"a compositor that is gone", std::nullopt}, Case{"the user chose X11", "xcb"}}) {
        SCOPED_TRACE(c.name);
        const test::ScopedEnvironmentVariable display("DISPLAY", std::nullopt);
        const test::ScopedEnvironmentVariable wayland("WAYLAND_DISPLAY", "/nonexistent/wayland-9");
        const test::ScopedEnvironmentVariable platform("QT_QPA_PLATFORM", c.platform);
        const test::InstalledProgram installed(true);
        const test::LaunchedApp service(installed.program(), {});
        ASSERT_TRUE(
            test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("idle"); }));
        test::dictate(installed);
        EXPECT_TRUE(test::eventually([&] {
            return installed.run({QStringLiteral("status")}) ==
                   QStringLiteral("idle\nLast dictation: No text field to paste into. Copy your transcript "
                                  "instead.\n");
        })) << installed.run({QStringLiteral("status")}).toStdString();
        EXPECT_EQ(installed.run({QStringLiteral("last")}), QStringLiteral("Hello from the microphone.\n"));
    }
}

} // namespace
} // namespace quillvoce
