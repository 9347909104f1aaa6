#include "DesktopApps.h"
#include "TestLoop.h"
#include "WhisperStandIn.h"
#include "XClient.h"
#include "XTestKeyboard.h"
#include "app/audio/WavInfo.h"
#include "app/control/RemoteControlClient.h"
#include "app/models/WhisperModel.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// Writes the recogniser's stand-in text and keeps the recording it was given.
const QString recogniser = QStringLiteral(R"(previous=""
for argument in "$@"; do
    if [ "$previous" = "-f" ]; then cp "$argument" "$dir/heard.wav"; fi
    previous="$argument"
done
printf 'Ask not what your country can do for you.' > "$out.txt")");

// The real program, installed as it would be with the stand-in as its recogniser, a selected model of the
// right size, on the test desktop's X server, sound server and session bus (whose accessibility bus is on,
// so the program counts as trusted).
class HeldKeyDictationTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(keyboard.isUp()) << "no X server: run under scripts/ci/with-desktop";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        const QDir root(installed.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("libexec/quillvoce")));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QUILLVOCE_BINARY), root.filePath(QStringLiteral("bin/quillvoce"))));
        ASSERT_TRUE(
            QFile::link(standIn.program(), root.filePath(QStringLiteral("libexec/quillvoce/whisper-cli"))));

        // Models count as installed by their exact size; a sparse file of it costs no space.
        const QString models = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillvoce/Models");
        ASSERT_TRUE(QDir().mkpath(models));
        QFile model(models + QStringLiteral("/ggml-base.bin"));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly) && model.resize(147'951'465));
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillvoce");
        ASSERT_TRUE(QDir().mkpath(config));
        QFile defaults(config + QStringLiteral("/defaults.json"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(R"({"whisperSelectedModel": "base", "onboardingDone": true})");
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            program.waitForFinished(10000);
        }
        if (speech.state() != QProcess::NotRunning) {
            speech.kill();
            speech.waitForFinished();
        }
    }

    void startProgram() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An X11 session, whatever the machine running the tests is.
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
        program.setProcessEnvironment(environment);
        QObject::connect(&program, &QProcess::readyReadStandardError,
                         [this] { errors += QString::fromUtf8(program.readAllStandardError()); });
        program.start(QDir(installed.path()).filePath(QStringLiteral("bin/quillvoce")), {});
    }

    // The phase, empty while the program cannot be asked.
    QString phase() {
        const Result<QString> answer =
            RemoteControlClient(QDBusConnection::sessionBus()).call(QStringLiteral("Phase"));
        return answer.hasValue() ? answer.value() : QString();
    }

    QTemporaryDir installed;
    test::WhisperStandIn standIn{recogniser};
    test::XTestKeyboard keyboard;
    QProcess program;
    QProcess speech;
    QString errors;
};

TEST_F(HeldKeyDictationTest, AHeldRightCtrlRecordsAndItsReleaseTranscribesIntoTheFocusedField) {
    test::RealDesktop desktop;
    test::LaunchedApp target(QStringLiteral(QUILLVOCE_TEXT_TARGET), {});
    ASSERT_TRUE(target.frontmost(desktop.windows));
    startProgram();
    ASSERT_TRUE(test::eventually([this] {
        return errors.contains(QStringLiteral("Hold Right Ctrl while you speak."));
    })) << errors.toStdString();

    keyboard.press(XK_Control_R);
    ASSERT_TRUE(test::eventually([this] { return phase() == QStringLiteral("recording"); }))
        << errors.toStdString();
    // The speaker plays into the sound server's sink, whose monitor is the default microphone.
    speech.start(QStringLiteral("paplay"),
                 {QStringLiteral(QUILLVOCE_SOURCE_DIR "/../shared/fixtures/jfk.wav")});
    ASSERT_TRUE(speech.waitForStarted());
    test::TestLoop listening;
    QTimer::singleShot(3000, [&] { listening.quit(); });
    listening.run();
    keyboard.release(XK_Control_R);

    ASSERT_TRUE(test::eventually([&] {
        return target.printed(QStringLiteral("text plain Ask not what your country can do for you."));
    })) << target.lines().join('\n').toStdString()
        << errors.toStdString();
    EXPECT_EQ(standIn.calls(), 1);
    const std::optional<double> recorded =
        WavInfo::duration(standIn.directory() + QStringLiteral("/heard.wav"));
    ASSERT_TRUE(recorded.has_value());
    // Held for 3 s; the test sound server's own delay to the first captured frame (about 1.3 s here, see
    // audio_bench's firstFrameDelay) takes its share.
    EXPECT_GT(*recorded, 0.5);
    EXPECT_LT(*recorded, 4.5);
}

} // namespace
} // namespace quillvoce
