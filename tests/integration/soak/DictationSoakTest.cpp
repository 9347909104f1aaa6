#include "DesktopApps.h"
#include "InstalledProgram.h"
#include "WhisperStandIn.h"
#include "app/control/RemoteControl.h"
#include "app/dictation/SessionCoordinator.h"
#include "app/files/AppPaths.h"
#include "app/settings/DefaultsDatabase.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace quillvoce {
namespace {

// How many dictations, and the seed of their random moments: QUILLVOCE_SOAK_DICTATIONS (50 unless set) and
// QUILLVOCE_SOAK_SEED (new each run unless set; printed, so that a failing run can be replayed).
int dictationCount() {
    bool given = false;
    const int count = qEnvironmentVariableIntValue("QUILLVOCE_SOAK_DICTATIONS", &given);
    return given && count > 0 ? count : 50;
}

std::uint32_t seed() {
    bool given = false;
    const auto chosen =
        static_cast<std::uint32_t>(qEnvironmentVariable("QUILLVOCE_SOAK_SEED").toUInt(&given));
    return given ? chosen : std::random_device{}();
}

// The recogniser reads what to do with each run from a plan file the test writes before the dictation:
// "answers 0 TEXT", "slow SECONDS TEXT", "fails" or "hangs" (until it is killed). Every run notes its
// process group, which the test watches so that nothing of it outlives the dictation.
const QString recogniserBehaviour = QStringLiteral(R"(echo $$ >> "$dir/groups"
read -r mode seconds text < "$dir/plan"
case "$mode" in
fails) echo "error: failed to initialize whisper context" >&2; exit 3 ;;
hangs) exec sleep 86400 ;;
*) sleep "$seconds"; printf '%s' "$text" > "$out.txt" ;;
esac)");

enum class Plan { answers, slow, fails, hangs };

struct Usage {
    double residentMiB = 0;
    int descriptors = 0;
};

std::optional<Usage> usageOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    Usage usage;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            usage.residentMiB = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    usage.descriptors = static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                                             .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                             .size());
    return usage;
}

// A process group with any process in it, zombies included.
bool groupAlive(pid_t group) {
    return ::kill(-group, 0) == 0 || errno != ESRCH;
}

// For a failure's message.
QString childProcesses(qint64 pid) {
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("--ppid"), QString::number(pid), QStringLiteral("-o"),
                                    QStringLiteral("pid,stat,etime,args")});
    ps.waitForFinished();
    return QString::fromUtf8(ps.readAllStandardOutput());
}

QString callControl(const QString& method) {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        RemoteControl::serviceName, RemoteControl::objectPath, RemoteControl::interfaceName, method);
    const QDBusReply<QString> reply = QDBusConnection::sessionBus().call(call);
    return reply.isValid() ? reply.value() : QStringLiteral("(no answer: %1)").arg(reply.error().message());
}

// For a failure's message: the window that has the focus, as the window manager says.
QString activeWindowDescription() {
    QProcess shell;
    shell.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("w=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //'); echo \"$w\"; "
                        "xprop -id \"$w\" WM_CLASS WM_NAME _NET_WM_PID WM_WINDOW_ROLE _NET_WM_WINDOW_TYPE; "
                        "ps -o pid,args -p \"$(xprop -id \"$w\" _NET_WM_PID | sed 's/.* = //')\"")});
    shell.waitForFinished();
    return QString::fromUtf8(shell.readAllStandardOutput());
}

// A tone into the sound server's speaker for as long as the test runs: its echo is the microphone, so every
// recording long enough hears speech.
class EndlessTone {
  public:
    EndlessTone() {
        tone_.setStandardOutputProcess(&player_);
        // Raw samples: a WAV header cannot give the length of a day of sound.
        tone_.start(QStringLiteral("sox"),
                    {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                     QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"),
                     QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-t"),
                     QStringLiteral("raw"), QStringLiteral("-"), QStringLiteral("synth"),
                     QStringLiteral("86400"), QStringLiteral("sine"), QStringLiteral("440"),
                     QStringLiteral("vol"), QStringLiteral("0.5")});
        player_.start(QStringLiteral("pacat"),
                      {QStringLiteral("--device=spk"), QStringLiteral("--latency-msec=20"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                       QStringLiteral("--channels=2")});
    }
    ~EndlessTone() {
        for (QProcess* process : {&player_, &tone_}) {
            process->kill();
            process->waitForFinished();
        }
    }
    EndlessTone(const EndlessTone&) = delete;
    EndlessTone& operator=(const EndlessTone&) = delete;

    // Started, and heard by the microphone: the player's stream can take a while to start flowing on a
    // busy machine, and a first dictation before that would hear nothing.
    bool playing() {
        return player_.waitForStarted() && tone_.waitForStarted() &&
               test::eventually([] { return heard(); }, 30);
    }

  private:
    // Whether a short recording of the microphone holds a sample above a tenth of full scale.
    static bool heard() {
        QProcess recorder;
        recorder.start(QStringLiteral("parec"),
                       {QStringLiteral("--device=vmic"), QStringLiteral("--latency-msec=20"),
                        QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                        QStringLiteral("--channels=1")});
        if (!recorder.waitForStarted()) {
            return false;
        }
        QByteArray samples;
        QElapsedTimer listening;
        listening.start();
        while (listening.elapsed() < 400) {
            recorder.waitForReadyRead(100);
            samples += recorder.readAllStandardOutput();
        }
        recorder.kill();
        recorder.waitForFinished();
        for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
            const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(samples[i]) |
                                                          static_cast<std::uint8_t>(samples[i + 1]) << 8);
            if (std::abs(static_cast<int>(sample)) > 3277) {
                return true;
            }
        }
        return false;
    }

    QProcess tone_;
    QProcess player_;
};

// Many dictations in a row through the running program, started, stopped and cancelled by its commands at
// random moments, against a recogniser that answers, is slow, fails or hangs; the clipboard path of the
// insertion pastes each transcript into a text field of another application. Nothing may pile up in the
// program, nothing of a dictation may outlive it, no transcript may be lost and the user's clipboard
// comes back every time.
TEST(DictationSoak, ManyDictationsLeaveNothingBehindAndLoseNoWord) {
    const int count = dictationCount();
    const std::uint32_t seeded = seed();
    std::printf("soak: %d dictations, seed %u (QUILLVOCE_SOAK_SEED=%u repeats these moments)\n", count,
                seeded, seeded);
    std::fflush(stdout);
    std::mt19937 random(seeded);
    const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    const auto between = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };

    x11::X11ActiveWindow windows;
    test::LaunchedApp target(QStringLiteral(QUILLVOCE_TEXT_TARGET), {});
    ASSERT_TRUE(target.frontmost(windows));
    EndlessTone tone;
    ASSERT_TRUE(tone.playing());
    const test::WhisperStandIn recogniser(recogniserBehaviour);
    const test::InstalledProgram installed(true, recogniser.program());
    test::LaunchedApp service(installed.program(), {});
    ASSERT_TRUE(
        test::eventually([&] { return callControl(QStringLiteral("Phase")) == QLatin1String("idle"); }));

    const auto command = [&](const char* verb) { return installed.run({QString::fromLatin1(verb)}); };
    const auto wait = [](double seconds) {
        QElapsedTimer clock;
        clock.start();
        test::eventually([&] { return clock.elapsed() >= seconds * 1000; }, 60);
    };
    const auto fieldText = [&] {
        const QStringList& lines = target.lines();
        const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const QString& line) {
            return line.startsWith(QLatin1String("text plain "));
        });
        return last == lines.rend() ? QString() : last->mid(11);
    };
    const QString sessions = AppPaths::temporaryRoot();
    const QString groupsFile = recogniser.directory() + QStringLiteral("/groups");
    qsizetype groupsSeen = 0;

    QString field;
    QString lastDelivered;
    std::vector<Usage> samples;
    std::map<QString, int> outcomes;
    QElapsedTimer duration;
    duration.start();
    for (int dictation = 1; dictation <= count; ++dictation) {
        SCOPED_TRACE(testing::Message() << "dictation " << dictation << " of the run with seed " << seeded);
        const QByteArray userClipboard =
            "what the user copied before dictation " + QByteArray::number(dictation);
        ASSERT_TRUE(test::offerFromAnotherClient(QStringLiteral("text/plain"), userClipboard));

        const double roll = between(0, 1);
        const Plan plan = roll < 0.55   ? Plan::answers
                          : roll < 0.75 ? Plan::slow
                          : roll < 0.85 ? Plan::fails
                                        : Plan::hangs;
        const QString transcript = QStringLiteral("Line %1 of the long run.").arg(dictation);
        QFile planFile(recogniser.directory() + QStringLiteral("/plan"));
        ASSERT_TRUE(planFile.open(QIODevice::WriteOnly));
        switch (plan) {
        case Plan::answers:
            planFile.write(QStringLiteral("answers 0 %1\n").arg(transcript).toUtf8());
            break;
        case Plan::slow:
            planFile.write(
                QStringLiteral("slow %1 %2\n").arg(between(0.5, 2.5), 0, 'f', 2).arg(transcript).toUtf8());
            break;
        case Plan::fails:
            planFile.write("fails\n");
            break;
        case Plan::hangs:
            planFile.write("hangs\n");
            break;
        }
        planFile.close();

        // Started by a toggle or as a held key is; a held one ends with either command.
        const bool held = chance(0.5);
        SCOPED_TRACE(testing::Message()
                     << "recogniser plan " << static_cast<int>(plan) << (held ? ", held" : ""));
        ASSERT_EQ(command(held ? "start" : "toggle"), QString());
        ASSERT_EQ(callControl(QStringLiteral("Phase")), QLatin1String("recording"));
        bool cancelled = false;
        bool tooShort = false;
        const double ending = between(0, 1);
        if (ending < 0.08) {
            wait(between(0.05, 1.0));
            ASSERT_EQ(command("cancel"), QString());
            cancelled = true;
        } else {
            tooShort = ending < 0.13;
            wait(tooShort ? 0.05 : between(0.8, 1.4));
            ASSERT_EQ(command(held && chance(0.5) ? "stop" : "toggle"), QString());
        }
        // A hung recogniser is ended by a cancel, also after a recording meant to be too short: on a busy
        // machine the stop command itself can take long enough for it to hear speech. A slow one is
        // sometimes cancelled at a random moment, which may come after its answer (then the paste is under
        // way and refuses it, or it is over). That one goes straight over the bus, which hands back the
        // refusal that the command would print.
        if (!cancelled && plan == Plan::hangs) {
            wait(between(0.1, 1.5));
            const QString before = callControl(QStringLiteral("Phase"));
            ASSERT_EQ(command("cancel"), QString());
            EXPECT_EQ(callControl(QStringLiteral("Phase")), QStringLiteral("idle"))
                << "right after a cancel, which found the phase " << before.toStdString();
        } else if (!cancelled && !tooShort && plan == Plan::slow && chance(0.3)) {
            wait(between(0.1, 2.5));
            const QString refusal = callControl(QStringLiteral("Cancel"));
            EXPECT_TRUE(refusal.isEmpty() || refusal == SessionCoordinator::pastingSentence)
                << refusal.toStdString();
        }
        ASSERT_TRUE(test::eventually([&] {
            return callControl(QStringLiteral("Phase")) == QLatin1String("idle");
        })) << callControl(QStringLiteral("Phase")).toStdString()
            << "; the program's child processes:\n"
            << childProcesses(service.pid()).toStdString() << "the text field's last lines:\n"
            << target.lines().mid(std::max<qsizetype>(0, target.lines().size() - 6)).join('\n').toStdString();

        const QString outcome = callControl(QStringLiteral("LastOutcome"));
        SCOPED_TRACE(testing::Message() << (cancelled ? "cancelled while recording" : "")
                                        << (tooShort ? ", too short" : "") << ": " << outcome.toStdString());
        const bool delivered =
            outcome.startsWith(QStringLiteral("Text Target \u00b7 Inserted in Text Target")) ||
            outcome.startsWith(QStringLiteral("Text Target \u00b7 Pasted in Text Target"));
        if (delivered) {
            field += transcript;
            lastDelivered = transcript;
            ++outcomes[QStringLiteral("pasted")];
        } else if (outcome == QLatin1String("Cancelled.")) {
            ++outcomes[QStringLiteral("cancelled")];
        } else if (outcome.startsWith(QLatin1String("No speech detected."))) {
            ++outcomes[QStringLiteral("no speech")];
        } else {
            EXPECT_EQ(plan, Plan::fails) << outcome.toStdString();
            ++outcomes[QStringLiteral("recogniser failed")];
        }
        // What must have happened, whatever the moments: a plain answer to a recording of speech, neither
        // cancelled nor cut short, is pasted; a failing recogniser never pastes.
        if (plan == Plan::answers && !cancelled && !tooShort) {
            EXPECT_TRUE(delivered) << outcome.toStdString() << "\nthe window with the focus: "
                                   << activeWindowDescription().toStdString();
        }
        if (plan == Plan::fails && !cancelled && !tooShort) {
            EXPECT_EQ(outcome,
                      QStringLiteral("Transcription failed: error: failed to initialize whisper context"));
        }

        // Every transcript pasted exactly once, in order, and the last one is what `last` gives.
        EXPECT_TRUE(test::eventually([&] { return fieldText() == field; }))
            << "field: " << fieldText().toStdString() << "\nexpected: " << field.toStdString();
        if (!lastDelivered.isEmpty()) {
            EXPECT_EQ(command("last"), lastDelivered + '\n');
        }
        EXPECT_TRUE(test::eventually([&] {
            return test::clipboardAs(QStringLiteral("text/plain")) == std::optional(userClipboard);
        })) << "the user's clipboard did not come back: "
            << test::clipboardAs(QStringLiteral("text/plain")).value_or("(nothing)").toStdString();
        EXPECT_EQ(QDir(sessions).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList())
            << "a session folder was left";
        QFile groups(groupsFile);
        const QList<QByteArray> started =
            groups.open(QIODevice::ReadOnly) ? groups.readAll().split('\n') : QList<QByteArray>();
        for (qsizetype i = groupsSeen; i < started.size(); ++i) {
            if (const pid_t group = started[i].toInt(); group > 0) {
                EXPECT_TRUE(test::eventually([&] { return !groupAlive(group); }, 10))
                    << "the recogniser's process group " << group << " outlived its dictation";
            }
        }
        groupsSeen = std::max<qsizetype>(groupsSeen, started.size() - 1);

        const std::optional<Usage> usage = usageOf(service.pid());
        ASSERT_TRUE(usage.has_value()) << "the program is gone";
        samples.push_back(*usage);
        if (dictation % 25 == 0 || dictation == count) {
            QFile defaults(DefaultsDatabase::standardFilePath());
            ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QJsonDocument::fromJson(defaults.readAll()).isObject())
                << "the defaults file does not parse";
            std::printf("soak: %d done after %.0f s, resident %.1f MiB, %d descriptors\n", dictation,
                        duration.elapsed() / 1000.0, usage->residentMiB, usage->descriptors);
            std::fflush(stdout);
        }
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }

    // Flat: after the first fifth (caches, fonts, the overlay's first showing, the sound server's
    // connection), the resident memory grows by less than `residentGrowthLimitMiB`; the descriptors stay
    // within a few of the count after the first fifth and end within a few of the one after the first
    // dictation.
    constexpr double residentGrowthLimitMiB = 8.0;
    constexpr int descriptorSlack = 3;
    const std::size_t settled = std::max<std::size_t>(1, samples.size() / 5) - 1;
    const Usage& base = samples[settled];
    double peak = 0;
    int mostDescriptors = 0;
    for (std::size_t i = settled; i < samples.size(); ++i) {
        peak = std::max(peak, samples[i].residentMiB);
        mostDescriptors = std::max(mostDescriptors, samples[i].descriptors);
    }
    QString kinds;
    for (const auto& [kind, times] : outcomes) {
        kinds += QStringLiteral(" %1 %2,").arg(kind).arg(times);
    }
    kinds.chop(1);
    std::printf("soak: %d dictations in %.0f s (seed %u); resident MiB first %.1f, after a fifth %.1f, peak "
                "since %.1f, end %.1f; descriptors first %d, after a fifth %d, most since %d, end %d; "
                "outcomes:%s\n",
                count, duration.elapsed() / 1000.0, seeded, samples.front().residentMiB, base.residentMiB,
                peak, samples.back().residentMiB, samples.front().descriptors, base.descriptors,
                mostDescriptors, samples.back().descriptors, kinds.toUtf8().constData());
    EXPECT_LT(peak - base.residentMiB, residentGrowthLimitMiB);
    EXPECT_LE(mostDescriptors, base.descriptors + descriptorSlack);
    EXPECT_LE(std::abs(samples.back().descriptors - base.descriptors), descriptorSlack);
    EXPECT_LE(std::abs(samples.back().descriptors - samples.front().descriptors), descriptorSlack);
}

} // namespace
} // namespace quillvoce
