#pragma once

#include "PrivateBus.h"
#include "QuillvoceProgram.h"
#include "TestLoop.h"
#include "WhisperStandIn.h"
#include "app/audio/WavInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <optional>

namespace quillvoce::test {

// The real program, installed as it would be with a stand-in as its recogniser and a selected model of the
// right size, run as the dictation service on a bus of the test's own (whose accessibility bus is on, so
// that it counts as trusted) and driven by its commands, as a desktop's key binding drives it.
class DictationService {
  public:
    // Where the program's files and servers are, when not the test's own.
    struct Places {
        QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        // The sound server, as PULSE_SERVER names it.
        QString soundServer = qEnvironmentVariable("PULSE_SERVER");
        // The system bus, where logind is; none for the machine's own.
        std::optional<QString> systemBus;
    };

    DictationService(PrivateBus& bus, const WhisperStandIn& recogniser, Places places)
        : bus_(bus), places_(std::move(places)) {
        const QDir root(installed_.path());
        installed_ok_ =
            root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("libexec/quillvoce")) &&
            QFile::copy(QStringLiteral(QUILLVOCE_BINARY), root.filePath(QStringLiteral("bin/quillvoce"))) &&
            QFile::link(recogniser.program(), root.filePath(QStringLiteral("libexec/quillvoce/whisper-cli")));
        // Models count as installed by their exact size; a sparse file of it costs no space.
        const QString models = modelsDirectory();
        QFile model(models + QStringLiteral("/ggml-base.bin"));
        const QString config = places_.configHome + QStringLiteral("/Quillvoce");
        QFile defaults(config + QStringLiteral("/defaults.json"));
        installed_ok_ = installed_ok_ && QDir().mkpath(models) && model.open(QIODevice::WriteOnly) &&
                        model.resize(147'951'465) && QDir().mkpath(config) &&
                        defaults.open(QIODevice::WriteOnly) &&
                        defaults.write(R"({"whisperSelectedModel": "base", "onboardingDone": true})") > 0;
    }

    ~DictationService() {
        speaker_.kill();
        speaker_.waitForFinished();
        quit();
        accessibility_.reset();
    }
    DictationService(const DictationService&) = delete;
    DictationService& operator=(const DictationService&) = delete;

    // Starts the program; true once it holds the remote control's name.
    bool start() {
        if (!installed_ok_ || !switchAccessibilityOn()) {
            return false;
        }
        QProcessEnvironment environment = bus_.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), places_.dataHome);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), places_.configHome);
        environment.insert(QStringLiteral("PULSE_SERVER"), places_.soundServer);
        if (places_.systemBus) {
            environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), *places_.systemBus);
        }
        process_.setProcessEnvironment(environment);
        QObject::connect(&process_, &QProcess::readyReadStandardError,
                         [this] { errors_ += QString::fromUtf8(process_.readAllStandardError()); });
        process_.start(QDir(installed_.path()).filePath(QStringLiteral("bin/quillvoce")), {});
        return eventually([&] {
            return bus_.connection().interface()->isServiceRegistered(RemoteControl::serviceName).value();
        });
    }

    // The desktop's accessibility bus, (again) switched on; it goes with the session bus.
    bool switchAccessibilityOn() {
        accessibility_.reset();
        accessibility_.emplace(bus_);
        return accessibility_->on();
    }

    void quit() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10000);
        }
    }

    bool isRunning() const { return process_.state() == QProcess::Running; }
    // What the program wrote on its standard error so far.
    const QString& errors() const { return errors_; }

    QuillvoceProgram::Outcome command(const char* verb) {
        return QuillvoceProgram::run(bus_, {QString::fromLatin1(verb)});
    }

    // The phase, and the last outcome when idle, as `quillvoce status` says them.
    QString status() { return command("status").out; }
    bool becomes(const QString& phase) {
        return eventually([&] { return status().section(QLatin1Char('\n'), 0, 0) == phase; });
    }
    QString lastOutcome() {
        const QString prefix = QStringLiteral("Last dictation: ");
        const QString line = status().section(QLatin1Char('\n'), 1, 1);
        return line.startsWith(prefix) ? line.mid(prefix.size()) : QString();
    }

    QString modelsDirectory() const { return places_.dataHome + QStringLiteral("/Quillvoce/Models"); }
    QString sessionsDirectory() const { return places_.dataHome + QStringLiteral("/Quillvoce/Sessions"); }
    QStringList sessions() const {
        return QDir(sessionsDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The recording under way, once there is one.
    QString recording() const {
        const QStringList present = sessions();
        return present.size() == 1
                   ? QDir(sessionsDirectory()).filePath(present.first() + QStringLiteral("/audio.wav"))
                   : QString();
    }

    // Speaks into the sound server and starts a dictation. The speaker starts first, so that the recording
    // holds speech however slowly the speaker gets going.
    bool startWhileSpeaking() {
        speak();
        TestLoop starting;
        QTimer::singleShot(1000, [&] { starting.quit(); });
        starting.run();
        return command("toggle").exitCode == 0 && becomes(QStringLiteral("recording"));
    }

    // As startWhileSpeaking(), until the recording holds `seconds` of audio.
    bool recordSpeech(double seconds) {
        return startWhileSpeaking() && eventually([&] {
                   return QFileInfo(recording()).size() >= 44 + static_cast<qint64>(seconds * 32000);
               });
    }

    // A speaker playing into the sound server's sink, whose monitor is the default microphone.
    void speak() {
        speaker_.kill();
        speaker_.waitForFinished();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), places_.soundServer);
        speaker_.setProcessEnvironment(environment);
        // With its default buffering the player may hold the first seconds back on a busy machine.
        speaker_.start(QStringLiteral("paplay"),
                       {QStringLiteral("--latency-msec=20"),
                        QStringLiteral(QUILLVOCE_SOURCE_DIR "/../shared/fixtures/jfk.wav")});
        speaker_.waitForStarted();
    }

  private:
    PrivateBus& bus_;
    Places places_;
    std::optional<QuillvoceProgram::AccessibilityBus> accessibility_;
    QTemporaryDir installed_;
    bool installed_ok_ = false;
    QProcess process_;
    QProcess speaker_;
    QString errors_;
};

// A recogniser's behaviour: it keeps the recording of its call N as "heard-N.wav" in its own folder, then
// writes its text.
inline const QString keepingWhatItHears = QStringLiteral(R"(previous=""
for argument in "$@"; do
    if [ "$previous" = "-f" ]; then cp "$argument" "$dir/heard-$call.wav"; fi
    previous="$argument"
done
printf 'Ask not what your country can do for you.' > "$out.txt")");

// Whether the process `pid` is gone (a zombie still counts as there: its parent has not heard of its end).
inline bool processGone(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace quillvoce::test
