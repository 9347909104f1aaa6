/*
 * Runs the transcribe command inside the test process and checks its exit status, its two output
 * streams and the command line it hands to the recogniser. Each test describes the recogniser as a
 * small shell script, then passes command arguments to run(), which builds an engine and a model
 * store around the fixture's shared preferences. Preferences therefore have to be set before run()
 * is called. Tests that get past the argument checks also look at the temporary root afterwards,
 * because the command must remove its session directory on success, failure and interruption
 * alike.
 */
#include "cli/TranscribeCommand.h"

#include "ProcessWatch.h"
#include "QtPrinters.h"
#include "TestModels.h"
#include "TestWav.h"
#include "WhisperStandIn.h"
#include "app/files/AppPaths.h"
#include "app/models/ModelStore.h"
#include "app/recognition/WhisperCLIEngine.h"
#include "app/settings/DefaultsDatabase.h"
#include "app/settings/PreferencesStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace quillvoce {
namespace {

using test::TestModels;
using test::TestWav;
using test::WhisperStandIn;

// `quillvoce transcribe` with a stand-in recogniser, the user's preferences in a private defaults file and
// an installed (stand-in) model.
class TranscribeCommandTest : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so tests can rely on a three-second
    // recording and an installed base model.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(TestWav::lasting(3).write(audio));
        ASSERT_TRUE(TestModels::install(modelsDir, WhisperModel::base));
    }

    struct Outcome {
        int status;
        QString out;
        QString err;
    };

    // Engine and model store are new for each call, while preferences and defaults belong to the
    // fixture. The engine's log callback drops its lines, so err holds only what the command wrote
    // to errStream.
    Outcome run(const WhisperStandIn& standIn, const QStringList& arguments) {
        WhisperCLIEngine engine(standIn.program(), 6, [](const QString&) {});
        const ModelStore models(modelsDir, defaults, TestModels::catalog());
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const int status = runTranscribeCommand(arguments, engine, preferences, models, outStream, errStream);
        return {status, out, err};
    }

    // Every dictation directory is gone again.
    static bool noSessionLeft() {
        // Hidden entries count as leftovers too. A root that does not exist gives an empty list
        // and passes.
        return QDir(AppPaths::temporaryRoot())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
            .isEmpty();
    }

    // The space and the non-ASCII letters in these paths make each run prove that file names reach
    // the recogniser intact. Declaration order matters: dir has to exist before the paths derived
    // from it, and defaults before preferences.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/Aufnahmen XXXXXX")};
    QString audio = dir.filePath(QStringLiteral("Grüße an alle.wav"));
    QString modelsDir = dir.filePath(QStringLiteral("Models"));
    DefaultsDatabase defaults{dir.filePath(QStringLiteral("defaults.json"))};
    PreferencesStore preferences{defaults};
};

TEST_F(TranscribeCommandTest, PrintsTheTextInTheUsersLanguageStyleAndDictionary) {
    preferences.setRecognitionLanguage(RecognitionLanguage::french);
    preferences.setStyle(WritingStyle::casual);
    preferences.setDictionary({QStringLiteral("DeLuca")});
    // The script writes its text to $out.txt, the file from which the command takes the
    // transcription.
    const WhisperStandIn standIn(QStringLiteral("printf 'Bonjour, deluca.' > \"$out.txt\""));

    const Outcome outcome = run(standIn, {audio});
    EXPECT_EQ(outcome.status, 0);
    // Casual style drops the comma and the full stop, the dictionary turns "deluca" into "DeLuca",
    // and the command ends the text with a newline.
    EXPECT_EQ(outcome.out, QStringLiteral("Bonjour DeLuca\n"));
    EXPECT_EQ(outcome.err, QString());

    const QStringList arguments = standIn.arguments(1);
    // The highest index read below is 18, so a shorter list has to stop the test here.
    ASSERT_GE(arguments.size(), 19);
    EXPECT_EQ(arguments.mid(2, 4),
              (QStringList{QStringLiteral("-f"), audio, QStringLiteral("-l"), QStringLiteral("fr")}));
    // The dictionary reaches the recogniser as a prompt ending in a full stop: the single entry
    // DeLuca becomes "DeLuca."
    EXPECT_EQ(arguments.mid(17, 2), (QStringList{QStringLiteral("--prompt"), QStringLiteral("DeLuca.")}));
    // The dictation's own link to the selected model, in its session directory.
    EXPECT_TRUE(arguments[1].startsWith(AppPaths::temporaryRoot() + QLatin1Char('/')));
    EXPECT_TRUE(arguments[1].endsWith(QStringLiteral("/ggml-base.bin")));
    EXPECT_EQ(QFileInfo(arguments[16]).path(), QFileInfo(arguments[1]).path());
    EXPECT_TRUE(noSessionLeft());
}

TEST_F(TranscribeCommandTest, OptionsOverrideThePreferences) {
    preferences.setDictionary({QStringLiteral("DeLuca")});
    const WhisperStandIn standIn(QStringLiteral("printf '¿Qué tal, DeLuca? ¡Sí!' > \"$out.txt\""));
    const QDir workingDirectory = QDir::current();
    // The file is given by its bare name, which resolves only from this directory.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const Outcome outcome = run(standIn, {QStringLiteral("--style"), QStringLiteral("veryCasual"),
                                          QStringLiteral("Grüße an alle.wav"), QStringLiteral("--language"),
                                          QStringLiteral("es")});
    // The working directory belongs to the whole process, so it is restored before any check.
    QDir::setCurrent(workingDirectory.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // Very casual style lowers the capitals and removes the punctuation, including the inverted
    // marks, but the dictionary word keeps its spelling.
    EXPECT_EQ(outcome.out, QStringLiteral("qué tal DeLuca sí\n"));
    // Index 3 holds the absolute path although a relative one was given, and "es" comes from the
    // option.
    EXPECT_EQ(standIn.arguments(1).mid(3, 3),
              (QStringList{audio, QStringLiteral("-l"), QStringLiteral("es")}));
}

TEST_F(TranscribeCommandTest, DoubleDashEndsTheOptions) {
    // A file named like an option: without the preceding "--" the argument would be read as
    // --style lacking its value.
    const QString dashed = dir.filePath(QStringLiteral("--style"));
    ASSERT_TRUE(QFile::copy(audio, dashed));
    const WhisperStandIn standIn(QStringLiteral("printf 'ok' > \"$out.txt\""));
    const QDir workingDirectory = QDir::current();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const Outcome outcome = run(standIn, {QStringLiteral("--"), QStringLiteral("--style")});
    QDir::setCurrent(workingDirectory.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, QStringLiteral("ok\n"));
    // value() yields an empty string for a list that is too short, so the comparison fails instead
    // of reading out of range.
    EXPECT_EQ(standIn.arguments(1).value(3), dashed);
}

TEST_F(TranscribeCommandTest, UsageErrorsExitWithTwo) {
    const WhisperStandIn standIn(QStringLiteral("exit 0"));
    // In order: no arguments, an option without its value (alone, then after the file), two files,
    // an unknown language, an unknown style, an unknown option and an empty file name.
    const QStringList cases[] = {
        {},
        {QStringLiteral("--language")},
        {audio, QStringLiteral("--language")},
        {audio, audio},
        {QStringLiteral("--language"), QStringLiteral("english"), audio},
        {QStringLiteral("--style"), QStringLiteral("Formal"), audio},
        {QStringLiteral("--verbose"), audio},
        {QString()},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Outcome outcome = run(standIn, arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("usage: quillvoce transcribe FILE.wav")));
        EXPECT_EQ(outcome.out, QString());
    }
    EXPECT_EQ(standIn.calls(), 0);
}

TEST_F(TranscribeCommandTest, FailuresAreOneSentenceOnStandardErrorAndExitWithOne) {
    const QString missing = dir.filePath(QStringLiteral("fehlt.wav"));
    // The recogniser exits 0 for a file it cannot read, so the header is checked first.
    const QString notWav = dir.filePath(QStringLiteral("notes.wav"));
    ASSERT_TRUE(TestModels::write(notWav, "These are notes, not a recording."));
    const std::tuple<const char*, QString, QStringList, QString> cases[] = {
        {"missing file", QStringLiteral("exit 0"), {missing}, missing + QStringLiteral(" does not exist.")},
        {"folder", QStringLiteral("exit 0"), {dir.path()}, dir.path() + QStringLiteral(" is not a file.")},
        {"not a WAV file",
         QStringLiteral("exit 0"),
         {notWav},
         notWav + QStringLiteral(" is not a WAV recording that Quillvoce can read.")},
        {"recogniser fails",
         QStringLiteral("exit 3"),
         {audio},
         QStringLiteral("Transcription failed: exit code 3")},
    };
    for (const auto& [name, behaviour, arguments, sentence] : cases) {
        SCOPED_TRACE(name);
        const WhisperStandIn standIn(behaviour);
        const Outcome outcome = run(standIn, arguments);
        EXPECT_EQ(outcome.status, 1);
        // The whole stream is compared, so any extra diagnostic line would fail the test.
        EXPECT_EQ(outcome.err, sentence + QLatin1Char('\n'));
        EXPECT_EQ(outcome.out, QString());
        EXPECT_TRUE(noSessionLeft());
    }
}

TEST_F(TranscribeCommandTest, WithoutAModelNothingRuns) {
    // Undoes the installation from SetUp, leaving the preferences and the recording in place.
    QFile::remove(QDir(modelsDir).filePath(TestModels::fileNameOf(WhisperModel::base)));
    const WhisperStandIn standIn(QStringLiteral("exit 0"));
    const Outcome outcome = run(standIn, {audio});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, QStringLiteral("Select or install a speech model in Settings.\n"));
    EXPECT_EQ(standIn.calls(), 0);
    EXPECT_TRUE(noSessionLeft());
}

// A dictation service starting (or quitting) meanwhile purges the leftovers of earlier runs, but never the
// folder of a transcription that is still running.
TEST_F(TranscribeCommandTest, APurgeMeanwhileLeavesTheRunningTranscriptionAlone) {
    // The script waits for a marker file before it writes its text, which holds the transcription
    // open until the purge has happened.
    const WhisperStandIn standIn(QStringLiteral(
        "while [ ! -e \"$dir/purged\" ]; do sleep 0.02; done\nprintf 'still here' > \"$out.txt\""));
    QTimer purge;
    QObject::connect(&purge, &QTimer::timeout, [&] {
        // The timer fires while run() is waiting for the recogniser. A call count of 1 means the
        // script has started, so the session directory is in use by then.
        if (standIn.calls() == 1) {
            AppPaths::purgeTemp();
            // Opening for writing creates the marker. It must come after the purge, or the script
            // could finish first and the test would prove nothing.
            QFile(QDir(standIn.directory()).filePath(QStringLiteral("purged"))).open(QIODevice::WriteOnly);
            purge.stop();
        }
    });
    purge.start(10);
    const Outcome outcome = run(standIn, {audio});
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, QStringLiteral("still here\n"));
    EXPECT_TRUE(noSessionLeft());
}

// Ctrl-C in the terminal: the recogniser is ended, the dictation's directory removed, and the status says
// which signal it was.
TEST_F(TranscribeCommandTest, InterruptEndsTheRecogniserAndCleansUp) {
    // $PPID is the process that launched the script, here the test itself, so the signal arrives
    // where Ctrl-C would send it. The script then waits on an hour's sleep, so it has to be ended
    // from outside.
    const WhisperStandIn standIn(QStringLiteral("kill -INT $PPID\nsleep 3600 &\nwait"));
    const Outcome outcome = run(standIn, {audio});
    // The shell convention for death by signal: SIGINT is 2, giving 130.
    EXPECT_EQ(outcome.status, 128 + SIGINT);
    EXPECT_EQ(outcome.out, QString());
    EXPECT_TRUE(test::ProcessWatch::childrenOfThisProcess().empty());
    EXPECT_TRUE(noSessionLeft());
    // An interrupted run must not be taken for a failed one and started again.
    EXPECT_EQ(standIn.calls(), 1);
}

} // namespace
} // namespace quillvoce
