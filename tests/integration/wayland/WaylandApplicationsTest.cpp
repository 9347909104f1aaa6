#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "SwaySession.h"
#include "WaylandDictation.h"

#include <QDir>
#include <gtest/gtest.h>
#include <list>

namespace quillvoce {
namespace {

// In a sway session with XWayland, where Quillvoce itself is an X11 client: whole dictations into a Qt
// application running natively on Wayland (its field and process found through the accessibility bus)
// and into one on XWayland (found through the X server); a native password field is refused. Each
// window stays open beside the next, so that an X window that has lost the focus is never the target.
TEST(WaylandApplications, DictationsLandInNativeAndXWaylandWindowsAndPasswordFieldsAreRefused) {
    struct Case {
        const char* name;
        const char* platform;
        const char* focus;
        QString typed;
        QString outcome;
        const char* picture = nullptr;
    };
    const QString text = QStringLiteral("Hello from the microphone.");
    const std::vector<Case> cases{
        {"native Wayland", "wayland", "plain", text, QStringLiteral("Inserted in "), "card-on-sway.png"},
        {"XWayland", "xcb", "plain", text, QStringLiteral("Inserted in Text Target")},
        {"native Wayland, password field", "wayland", "password", QString(),
         QStringLiteral("Password field detected. Copy your transcript if needed.")},
    };
    const test::SwaySession sway(QStringLiteral("xkb_layout us"), true);
    ASSERT_TRUE(sway.ready());
    const test::InstalledProgram installed(true);
    const test::LaunchedApp service(installed.program(), {});
    ASSERT_TRUE(
        test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("idle"); }));
    std::list<test::LaunchedApp> targets;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const test::ScopedEnvironmentVariable platform("QT_QPA_PLATFORM", c.platform);
            targets.emplace_back(QStringLiteral(QUILLVOCE_TEXT_TARGET),
                                 QStringList{QStringLiteral("--focus"), QString::fromLatin1(c.focus)});
        }
        test::LaunchedApp* const target = &targets.back();
        ASSERT_TRUE(test::eventually([&] { return sway.focusedProcess() == target->pid(); }))
            << sway.focusedApplication().toStdString();
        // Its field on the accessibility bus, as the application publishes it a moment after it shows,
        // and the window it left no longer called active there (a native one hears of it a moment later).
        ASSERT_TRUE(test::eventually([&] {
            atspi::AtspiAccessibility accessibility;
            const std::vector<FrontmostApplication> active = accessibility.activeWindows();
            return target->printed(QStringLiteral("ready")) &&
                   accessibility.focusedElement(target->pid()).has_value() &&
                   (std::string(c.platform) == "xcb" ||
                    (active.size() == 1 && active.front().pid == target->pid()));
        }));
        test::dictate(installed);
        EXPECT_TRUE(test::eventually([&] {
            return installed.run({QStringLiteral("status")}).contains(c.outcome);
        })) << installed.run({QStringLiteral("status")}).toStdString();
        if (c.picture != nullptr) {
            // The card with the outcome, over the application, as sway shows it.
            const QString picture = QStringLiteral(QUILLVOCE_SCREENSHOT_DIR "/") + QLatin1String(c.picture);
            QDir().mkpath(QStringLiteral(QUILLVOCE_SCREENSHOT_DIR));
            EXPECT_TRUE(test::runXClient(QStringLiteral("grim"), {picture}));
        }
        if (!c.typed.isEmpty()) {
            EXPECT_TRUE(target->printed(QStringLiteral("text ") + QLatin1String(c.focus) + QLatin1Char(' ') +
                                        c.typed))
                << target->lines().join('\n').toStdString();
        } else {
            EXPECT_FALSE(target->lines().join('\n').contains(text));
        }
        // Quillvoce's card never took the focus.
        EXPECT_EQ(sway.focusedProcess(), target->pid()) << sway.focusedApplication().toStdString();
    }
}

// Two outputs side by side, Quillvoce's card on XWayland: the card of a dictation into a native foot on
// the right-hand output appears there, where the user looks, not on the first output.
TEST(WaylandApplications, TheCardAppearsOnTheOutputOfTheFocusedWindow) {
    const test::SwaySession sway(
        QStringLiteral("xkb_layout us"), true,
        QStringLiteral(
            "output HEADLESS-1 position 0 0\noutput HEADLESS-2 resolution 1280x800 position 1280 0"));
    ASSERT_TRUE(sway.ready());
    ASSERT_TRUE(sway.message({QStringLiteral("create_output")}));
    ASSERT_TRUE(
        sway.message({QStringLiteral("focus"), QStringLiteral("output"), QStringLiteral("HEADLESS-2")}));
    const test::FootTerminal foot;
    ASSERT_TRUE(test::eventually([&] { return sway.focusedApplication() == QStringLiteral("foot"); }));
    const test::InstalledProgram installed(true);
    const test::LaunchedApp service(installed.program(), {});
    ASSERT_TRUE(installed.reaches("idle"));
    test::dictate(installed);
    ASSERT_TRUE(test::eventually([&] {
        return installed.run({QStringLiteral("status")}).contains(QStringLiteral("Pasted in Foot"));
    })) << installed.run({QStringLiteral("status")}).toStdString();
    // Where the card is, as the X server has it.
    const auto cardLeft = [&]() -> std::optional<int> {
        const std::optional<QByteArray> windows = test::runXClient(
            QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), QString::number(service.pid())});
        if (!windows || windows->trimmed().isEmpty()) {
            return std::nullopt;
        }
        const std::optional<QByteArray> geometry = test::runXClient(
            QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                        QString::fromUtf8(windows->trimmed().split('\n').first())});
        for (const QByteArray& line : geometry.value_or(QByteArray()).split('\n')) {
            if (line.startsWith("X=")) {
                return line.mid(2).toInt();
            }
        }
        return std::nullopt;
    };
    std::optional<int> left;
    EXPECT_TRUE(test::eventually([&] {
        left = cardLeft();
        return left.has_value();
    }));
    EXPECT_GE(left.value_or(0), 1280) << "on the second output, which starts at 1280";
    EXPECT_LT(left.value_or(0), 2560);
    const QString picture = QStringLiteral(QUILLVOCE_SCREENSHOT_DIR "/card-on-second-output.png");
    EXPECT_TRUE(test::runXClient(QStringLiteral("grim"), {picture}));
}

// A GTK editor running natively on Wayland: its process and field come from the accessibility bus, and
// the text is seen to arrive there.
TEST(WaylandApplications, ANativeGtkEditorGetsTheTextAndItIsSeenToArrive) {
    const test::SwaySession sway;
    ASSERT_TRUE(sway.ready());
    const test::InstalledProgram installed(true);
    const test::LaunchedApp service(installed.program(), {});
    ASSERT_TRUE(
        test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("idle"); }));
    std::optional<test::LaunchedApp> editor;
    {
        const test::ScopedEnvironmentVariable backend("GDK_BACKEND", "wayland");
        editor.emplace(QStringLiteral("mousepad"), QStringList{QStringLiteral("--disable-server")});
    }
    atspi::AtspiAccessibility accessibility;
    ASSERT_TRUE(test::eventually([&] {
        return sway.focusedApplication().contains(QStringLiteral("ousepad")) &&
               accessibility.activeWindows().size() == 1 &&
               accessibility.activeWindows().front().pid == editor->pid() &&
               accessibility.focusedElement(editor->pid()).has_value();
    })) << sway.focusedApplication().toStdString();
    test::dictate(installed);
    EXPECT_TRUE(test::eventually([&] {
        return installed.run({QStringLiteral("status")}) ==
               QStringLiteral("idle\nLast dictation: Mousepad \u00b7 Inserted in Mousepad\n");
    })) << installed.run({QStringLiteral("status")}).toStdString();
    const auto field = accessibility.focusedElement(editor->pid());
    ASSERT_TRUE(field);
    EXPECT_EQ(accessibility.text(*field), std::optional<std::string>("Hello from the microphone."));
}

} // namespace
} // namespace quillvoce
