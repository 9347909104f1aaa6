#include "AccessibilityBus.h"
#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "XClient.h"
#include "platform/linux/atspi/AtspiTrust.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

TEST(Dictation, QuillvoceToggleEndsWithTheTextInTheFocusedField) {
    test::RealDesktop desktop;
    test::LaunchedApp target(QStringLiteral(QUILLVOCE_TEXT_TARGET), {});
    ASSERT_TRUE(target.frontmost(desktop.windows));
    const test::InstalledProgram installed(true);
    test::LaunchedApp service(installed.program(), {});
    ASSERT_TRUE(
        test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("idle"); }));

    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());
    ASSERT_TRUE(
        test::eventually([&] { return installed.run({QStringLiteral("status")}).startsWith("recording"); }));
    // Something to hear: a second of a loud tone into the sound server's speaker, whose echo is the
    // microphone.
    ASSERT_TRUE(test::runXClient(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("sox -n -r 48000 -c 2 -t wav - synth 1.5 sine 440 "
                                              "vol 0.5 | paplay --device=spk")}));
    EXPECT_EQ(installed.run({QStringLiteral("toggle")}), QString());

    ASSERT_TRUE(test::eventually([&] {
        return target.printed(QStringLiteral("text plain Hello from the microphone."));
    })) << target.lines().join('\n').toStdString();
    EXPECT_TRUE(test::eventually([&] {
        return installed.run({QStringLiteral("status")}) ==
               QStringLiteral("idle\nLast dictation: Text Target \u00b7 Inserted in Text Target\n");
    })) << installed.run({QStringLiteral("status")}).toStdString();
    test::screenshot(QStringLiteral("dictation-end-to-end"));

    // The transcript is kept: listed, and pasted again where the user types, their clipboard left theirs.
    const QString history = installed.run({QStringLiteral("history")});
    EXPECT_TRUE(history.endsWith(QStringLiteral("\tText Target\tHello from the microphone.\n")))
        << history.toStdString();
    ASSERT_TRUE(test::offerFromAnotherClient(QStringLiteral("UTF8_STRING"), "the user's own words"));
    EXPECT_EQ(installed.run({QStringLiteral("paste-last")}), QString());
    ASSERT_TRUE(test::eventually([&] {
        return target.printed(
            QStringLiteral("text plain Hello from the microphone.Hello from the microphone."));
    })) << target.lines().join('\n').toStdString();
    EXPECT_TRUE(test::eventually([&] {
        return test::clipboardAs(QStringLiteral("UTF8_STRING")) ==
               std::optional<QByteArray>("the user's own words");
    }));
    EXPECT_EQ(installed.run({QStringLiteral("history")}), history) << "pasting again keeps nothing new";
}

TEST(Dictation, IsTrustedOnlyWhileTheAccessibilityBusIsOn) {
    atspi::AtspiTrust trust;
    EXPECT_TRUE(trust.isTrusted());
    ASSERT_TRUE(test::setAccessibilityBus(false));
    EXPECT_FALSE(trust.isTrusted());
    ASSERT_TRUE(test::setAccessibilityBus(true));
    EXPECT_TRUE(trust.isTrusted());
}

} // namespace
} // namespace quillvoce
