#include "DesktopApps.h"
#include "platform/linux/atspi/AtspiTrust.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The program as installed (bin/quillvoce beside libexec/quillvoce/whisper-cli), with a recogniser that
// hears "Hello from the microphone." in every recording.
class InstalledProgram {
  public:
    InstalledProgram() {
        QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
        QDir().mkpath(dir_.filePath(QStringLiteral("libexec/quillvoce")));
        QFile::copy(QStringLiteral(QUILLVOCE_BINARY), program());
        QFile recogniser(dir_.filePath(QStringLiteral("libexec/quillvoce/whisper-cli")));
        recogniser.open(QIODevice::WriteOnly);
        recogniser.write("#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -of ] && out=$2; shift; done\n"
                         "printf 'Hello from the microphone.' > \"$out.txt\"\n");
        recogniser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        recogniser.close();
        // A model of the catalogue's exact size counts as installed; the stand-in never reads it.
        const QString models = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillvoce/Models");
        QDir().mkpath(models);
        QFile model(models + QStringLiteral("/ggml-base.bin"));
        model.open(QIODevice::WriteOnly);
        model.resize(147'951'465);
    }

    QString program() const { return dir_.filePath(QStringLiteral("bin/quillvoce")); }

    QString run(const QStringList& arguments) const {
        return QString::fromUtf8(test::runXClient(program(), arguments).value_or("(failed)"));
    }

  private:
    QTemporaryDir dir_;
};

TEST(Dictation, QuillvoceToggleEndsWithTheTextInTheFocusedField) {
    test::RealDesktop desktop;
    test::LaunchedApp target(QStringLiteral(QUILLVOCE_TEXT_TARGET), {});
    ASSERT_TRUE(target.frontmost(desktop.windows));
    const InstalledProgram installed;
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
}

TEST(Dictation, IsTrustedOnlyWhileTheAccessibilityBusIsOn) {
    atspi::AtspiTrust trust;
    const auto setEnabled = [](bool on) {
        return test::runXClient(
                   QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"),
                    QStringLiteral("--print-reply"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                    QStringLiteral("string:org.a11y.Status"), QStringLiteral("string:IsEnabled"),
                    on ? QStringLiteral("variant:boolean:true") : QStringLiteral("variant:boolean:false")})
            .has_value();
    };
    EXPECT_TRUE(trust.isTrusted());
    ASSERT_TRUE(setEnabled(false));
    EXPECT_FALSE(trust.isTrusted());
    ASSERT_TRUE(setEnabled(true));
    EXPECT_TRUE(trust.isTrusted());
}

} // namespace
} // namespace quillvoce
