#include "DictationService.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// A sound server of this test's own (scripts/ci/with-pulseaudio with its files in one place, so that a
// server started again answers at the same address), so that killing it disturbs no other test. It holds
// its name on `bus`, since the desktop's bus has the shared server's.
class OwnSoundServer {
  public:
    OwnSoundServer(const QString& runtime, const test::PrivateBus& bus) : runtime_(runtime) {
        QProcessEnvironment environment = bus.environment();
        environment.insert(QStringLiteral("QUILLVOCE_SOUND_RUNTIME"), runtime);
        wrapper_.setProcessEnvironment(environment);
        // Says it is up, then runs until its standard input closes.
        wrapper_.start(QStringLiteral(QUILLVOCE_SOURCE_DIR "/scripts/ci/with-pulseaudio"),
                       {QStringLiteral("bash"), QStringLiteral("-c"), QStringLiteral("echo up; read")});
        up_ = wrapper_.waitForReadyRead(30000) && wrapper_.readLine().trimmed() == "up";
    }
    ~OwnSoundServer() {
        wrapper_.closeWriteChannel();
        if (!wrapper_.waitForFinished(10000)) {
            wrapper_.kill();
            wrapper_.waitForFinished();
        }
    }
    OwnSoundServer(const OwnSoundServer&) = delete;
    OwnSoundServer& operator=(const OwnSoundServer&) = delete;

    bool isUp() const { return up_; }
    QString log() { return QString::fromUtf8(wrapper_.readAllStandardError()); }
    QString address() const { return QStringLiteral("unix:") + runtime_ + QStringLiteral("/pulse/native"); }

    // The server dies at once, as a crash ends it.
    bool kill() {
        QFile pidFile(runtime_ + QStringLiteral("/pulse/pid"));
        if (!pidFile.open(QIODevice::ReadOnly)) {
            return false;
        }
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 &&
               test::eventually([&] { return test::processGone(pid); });
    }

  private:
    QString runtime_;
    QProcess wrapper_;
    bool up_ = false;
};

// The sound server dies while the user speaks: the recording stops with what it holds, which is
// transcribed; while there is no server a dictation is refused with the microphone's sentence, and once a
// server answers again the next dictation works.
TEST(SoundServerDeath, TheRecordingKeepsWhatItHeldAndTheNextServerIsUsed) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isUp()) << "no private D-Bus daemon";
    const QString runtime = qEnvironmentVariable("TMPDIR") + QStringLiteral("/sound");
    auto server = std::make_unique<OwnSoundServer>(runtime, bus);
    ASSERT_TRUE(server->isUp()) << "the test's own sound server did not come up: "
                                << server->log().toStdString();
    const test::WhisperStandIn recogniser(test::keepingWhatItHears);
    test::DictationService::Places places;
    places.soundServer = server->address();
    test::DictationService service(bus, recogniser, places);
    ASSERT_TRUE(service.start()) << service.errors().toStdString();

    ASSERT_TRUE(service.recordSpeech(2.0)) << service.errors().toStdString();
    ASSERT_TRUE(server->kill());
    ASSERT_TRUE(test::eventually([&] {
        return service.command("last").out == QStringLiteral("Ask not what your country can do for you.\n") &&
               service.status().startsWith(QStringLiteral("idle\n"));
    })) << service.status().toStdString()
        << service.errors().toStdString();
    EXPECT_EQ(recogniser.calls(), 1);
    const std::optional<double> heard =
        WavInfo::duration(recogniser.directory() + QStringLiteral("/heard-1.wav"));
    ASSERT_TRUE(heard.has_value());
    EXPECT_GE(*heard, 2.0);
    EXPECT_EQ(service.sessions(), QStringList());

    server.reset();
    const test::QuillvoceProgram::Outcome refused = service.command("toggle");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, QStringLiteral("Allow microphone access in Settings.\n"));
    EXPECT_EQ(service.sessions(), QStringList());

    server = std::make_unique<OwnSoundServer>(runtime, bus);
    ASSERT_TRUE(server->isUp()) << server->log().toStdString();
    ASSERT_TRUE(service.recordSpeech(2.0)) << service.errors().toStdString();
    ASSERT_EQ(service.command("toggle").exitCode, 0);
    EXPECT_TRUE(test::eventually([&] { return recogniser.calls() == 2; }));
    EXPECT_TRUE(service.becomes(QStringLiteral("idle")));
    EXPECT_EQ(service.sessions(), QStringList());
    EXPECT_TRUE(service.isRunning());
}

} // namespace
} // namespace quillvoce
