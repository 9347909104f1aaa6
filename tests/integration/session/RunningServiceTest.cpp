#include "PrivateBus.h"
#include "QtPrinters.h"
#include "QuillvoceProgram.h"
#include "app/files/AppPaths.h"
#include "app/models/ModelCatalog.h"
#include "app/models/ModelStore.h"
#include "app/settings/DefaultsDatabase.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

namespace quillvoce {
namespace {

using test::QuillvoceProgram::Outcome;
using test::QuillvoceProgram::run;
using test::QuillvoceProgram::Service;

// The dictation service itself (the real program, recording from the private sound server), driven by the
// commands as a user and the desktop's key bindings drive it.
class RunningServiceTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isUp()) << "no private D-Bus daemon";
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            << "no sound server: run these tests under scripts/ci/with-pulseaudio";
    }

    // What a finished install leaves: the model's file at its exact size (its contents are not read
    // again), renamed into place. Sparse, so it costs no disk space.
    static bool placeModel(WhisperModel model) {
        const QDir models(ModelStore::defaultDirectory());
        QDir().mkpath(models.path());
        const QString staging = models.filePath(QStringLiteral(".staging"));
        QFile file(staging);
        return file.open(QIODevice::WriteOnly) &&
               file.resize(ModelCatalog::standard().check(model).expectedSize) &&
               QFile::rename(staging, models.filePath(QString::fromUtf8(fileName(model))));
    }

    // The files of the dictation that is recording now.
    static QStringList sessionFiles() {
        const QDir root(AppPaths::temporaryRoot());
        const QStringList sessions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return sessions.size() == 1
                   ? QDir(root.filePath(sessions.first())).entryList(QDir::Files)
                   : QStringList{QStringLiteral("sessions: ") + sessions.join(QLatin1Char(' '))};
    }

    test::PrivateBus bus;
};

// The service started before the models command installed, selected or removed a model; its next
// dictation uses what the command left, and it never writes over the command's choice.
TEST_F(RunningServiceTest, TheNextDictationUsesWhatTheModelsCommandLeft) {
    Service service(bus);
    ASSERT_TRUE(service.ready()) << "the service did not come up";

    const Outcome refused = run(bus, {QStringLiteral("toggle")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, QStringLiteral("Select or install a speech model in Settings.\n"));

    // Each step: a model whose file the install leaves (if any), then `quillvoce models VERB NAME`.
    const struct {
        const char* what;
        std::optional<WhisperModel> placed;
        const char* verb;
        const char* name;
        const char* used;
    } steps[] = {
        {"installed, then selected", WhisperModel::base, "select", "base", "ggml-base.bin"},
        {"another installed and selected", WhisperModel::small, "select", "small", "ggml-small.bin"},
        {"the selected one removed (the command falls back)", std::nullopt, "remove", "small",
         "ggml-base.bin"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.placed) {
            ASSERT_TRUE(placeModel(*step.placed));
        }
        ASSERT_EQ(
            run(QProcessEnvironment::systemEnvironment(),
                {QStringLiteral("models"), QString::fromLatin1(step.verb), QString::fromLatin1(step.name)})
                .exitCode,
            0);
        const Outcome toggled = run(bus, {QStringLiteral("toggle")});
        ASSERT_EQ(toggled.exitCode, 0) << toggled.err.toStdString();
        EXPECT_EQ(sessionFiles(), (QStringList{QStringLiteral("audio.wav"), QString::fromLatin1(step.used)}));
        EXPECT_EQ(run(bus, {QStringLiteral("cancel")}).exitCode, 0);
    }
    EXPECT_EQ(
        DefaultsDatabase(DefaultsDatabase::standardFilePath()).stringForKey(ModelStore::selectedModelKey),
        QStringLiteral("base"));
}

// An instance that no longer answers (here: stopped) is said to be stuck, not missing; a second start
// says it cannot reach it and ends.
TEST_F(RunningServiceTest, AStuckInstanceIsSaidToBeStuck) {
    Service service(bus);
    ASSERT_TRUE(service.ready()) << "the service did not come up";
    service.signal(SIGSTOP);
    const QString stuck = QStringLiteral(
        "Quillvoce is running but did not answer in time; it may be stuck. Quit it and start it again.");

    const Outcome status = run(bus, {QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_EQ(status.err, stuck + QLatin1Char('\n'));

    const Outcome second = run(bus, {});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, QStringLiteral("Quillvoce is already running and could not be reached. ") + stuck +
                              QLatin1Char('\n'));
    service.signal(SIGCONT);
}

} // namespace
} // namespace quillvoce
