/*
 * Checks the engine that runs the speech recogniser as a child process, from its command line to
 * the text or error it returns. A shell script stands in for the recogniser: each test gives it a
 * behaviour, runs a transcription on a temporary recording and then looks at the result, the
 * recorded arguments and the log lines. A run that fails on the graphics processor is repeated
 * with "-ng", and the engine remembers this for later transcriptions. Hence the number of calls
 * matters as much as the text, and tests use a new engine where they need a fresh start.
 */
#include "app/recognition/WhisperCLIEngine.h"

#include "ProcessWatch.h"
#include "QtPrinters.h"
#include "ResultOf.h"
#include "ScopedEnvironmentVariable.h"
#include "TestWav.h"
#include "WhisperStandIn.h"
#include "app/recognition/TranscriptionError.h"
#include "app/runtime/CancellationSource.h"
#include "app/runtime/CoreBridge.h"
#include "core/PersonalDictionary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace quillvoce {
namespace {

using test::resultOf;
using test::TestWav;
using test::WhisperStandIn;
using test::ProcessWatch::awaitExit;
using test::ProcessWatch::childrenOfThisProcess;

// Stand-in behaviour: writes `text` (without single quotes) as the recognised text and succeeds.
QString writes(const QString& text) {
    // The text is an argument of printf and not its format, so percent signs and backslashes in it
    // stay as they are. The final exit ends the script, so other behaviours have to be put before
    // this one.
    return QStringLiteral("printf '%s' '") + text + QStringLiteral("' > \"$out.txt\"\nexit 0");
}

// Stand-in behaviour: fails on the graphics processor, writes `text` when run with "-ng".
QString failsWithoutNg(const QString& text) {
    // The space in "${@: -1}" is needed to get the last argument, since ":-" would mean a default
    // value. The message goes to standard error, from where the engine takes the reason for the
    // failure.
    return QStringLiteral(R"(if [ "${@: -1}" != "-ng" ]; then
    echo 'ggml_backend: failed to allocate the device buffer' >&2
    exit 1
fi
)") + writes(text);
}

// Stand-in behaviour, before another: keeps what the recogniser was told about the graphics processor, the
// backend to load and the devices to use ("unset" where it was told nothing), in environment-<call>.
const QString keepsGraphicsEnvironment = QStringLiteral(
    R"(printf '%s\n%s' "${GGML_BACKEND_PATH-unset}" "${GGML_VK_VISIBLE_DEVICES-unset}" > "$dir/environment-$call")"
    "\n");

// What call `call` of the stand-in was told: {backend, devices}.
QStringList graphicsEnvironment(const WhisperStandIn& standIn, int call) {
    QFile file(standIn.directory() + QStringLiteral("/environment-%1").arg(call));
    // The script writes no line feed after the second value, so splitting gives exactly two
    // entries. A variable that is set but empty gives an empty string and not "unset". Without the
    // file the list is empty and matches no expectation.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                                          : QStringList{};
}

class WhisperCLIEngineTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Twelve seconds lie in the range that adds "-ac 1024" to the command line, which the
        // tests on exact arguments rely on.
        ASSERT_TRUE(TestWav::lasting(12).write(audio));
    }

    WhisperCLIEngine engineFor(const WhisperStandIn& standIn, int cores = 6) {
        // The engine's log callback writes to the fixture's list through this pointer, so the
        // engine must not outlive the fixture. With the default of 6 cores the recogniser gets 4
        // threads.
        return WhisperCLIEngine(standIn.program(), cores, [this](const QString& line) { logLines << line; });
    }

    std::optional<Result<QString>> transcribe(WhisperCLIEngine& engine, const QStringList& vocabulary = {},
                                              RecognitionLanguage language = RecognitionLanguage::automatic,
                                              CancellationToken token = {}) {
        return resultOf(engine.transcribe(audio, workDir, model, language, vocabulary, token));
    }

    // The text of a transcription that must succeed.
    QString textOf(WhisperCLIEngine& engine, const QStringList& vocabulary = {}) {
        const std::optional<Result<QString>> result = transcribe(engine, vocabulary);
        // The outer optional is checked before the result inside it. ASSERT macros cannot be used
        // in a function that returns a value, so the failure is recorded by hand and the test goes
        // on with an empty text.
        if (!result || !result->hasValue()) {
            ADD_FAILURE() << "no text: "
                          << (result && result->isError() ? result->error().description.toStdString()
                                                          : std::string("none or cancelled"));
            return {};
        }
        return result->value();
    }

    // The description of a transcription that must fail.
    QString failureOf(WhisperCLIEngine& engine) {
        const std::optional<Result<QString>> result = transcribe(engine);
        if (!result || !result->isError()) {
            ADD_FAILURE() << "did not fail";
            return {};
        }
        return result->error().description;
    }

    // Spaces and a non-ASCII letter in every path the recogniser gets.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/Sitzung für Tests XXXXXX")};
    // The members below are initialised in the order of their declaration and build on each other,
    // so the directory must stay first and this path before the two that use it.
    QString workDir = dir.path();
    QString audio = workDir + QStringLiteral("/audio.wav");
    QString model = workDir + QStringLiteral("/ggml-base.bin");
    QStringList logLines;
};

TEST_F(WhisperCLIEngineTest, RunsTheRecogniserWithItsExactCommandLine) {
    const WhisperStandIn standIn(writes(QStringLiteral("Guten Morgen")));
    WhisperCLIEngine engine = engineFor(standIn);
    const std::optional<Result<QString>> result = transcribe(engine, {}, RecognitionLanguage::german);
    ASSERT_TRUE(result && result->hasValue());
    EXPECT_EQ(result->value(), QStringLiteral("Guten Morgen"));
    ASSERT_EQ(standIn.calls(), 1);
    // The first 17 arguments have fixed places, with the language at 4 and 5 and the threads at 6
    // and 7, and other tests pick them out by these positions. Optional arguments follow from
    // position 17. The output path has no extension, because the recogniser adds ".txt" itself.
    const QStringList expected{
        QStringLiteral("-m"),
        model,
        QStringLiteral("-f"),
        audio,
        QStringLiteral("-l"),
        QStringLiteral("de"),
        QStringLiteral("-t"),
        QStringLiteral("4"),
        QStringLiteral("-bs"),
        QStringLiteral("1"),
        QStringLiteral("-bo"),
        QStringLiteral("1"),
        QStringLiteral("-np"),
        QStringLiteral("-nt"),
        QStringLiteral("-otxt"),
        QStringLiteral("-of"),
        workDir + QStringLiteral("/out"),
        QStringLiteral("-ac"),
        QStringLiteral("1024"),
    };
    EXPECT_EQ(standIn.arguments(1), expected);
    EXPECT_TRUE(logLines.isEmpty());
    EXPECT_FALSE(engine.gpuFailed());
}

TEST_F(WhisperCLIEngineTest, EveryLanguageIsPassedAsItsCode) {
    // Ending successfully without a text file counts as an empty text, which is enough for tests
    // that look only at the arguments.
    const WhisperStandIn standIn(QStringLiteral("exit 0"));
    WhisperCLIEngine engine = engineFor(standIn);
    const std::pair<RecognitionLanguage, const char*> cases[] = {
        {RecognitionLanguage::automatic, "auto"}, {RecognitionLanguage::english, "en"},
        {RecognitionLanguage::spanish, "es"},     {RecognitionLanguage::portuguese, "pt"},
        {RecognitionLanguage::italian, "it"},     {RecognitionLanguage::german, "de"},
        {RecognitionLanguage::french, "fr"},
    };
    int call = 0;
    for (const auto& [language, code] : cases) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(transcribe(engine, {}, language));
        EXPECT_EQ(standIn.arguments(++call).mid(4, 2),
                  (QStringList{QStringLiteral("-l"), QLatin1String(code)}));
    }
}

TEST_F(WhisperCLIEngineTest, ThreadCountLeavesTwoCoresAndUsesAtMostFour) {
    const WhisperStandIn standIn(QStringLiteral("exit 0"));
    // The count is the number of cores less two, held between 1 and 4: 3 cores give 1 thread, 5
    // give 3, and 16 stay at 4. One or two cores would give less than 1 and are raised to it.
    const std::pair<int, const char*> cases[] = {{1, "1"}, {2, "1"}, {3, "1"}, {4, "2"},
                                                 {5, "3"}, {6, "4"}, {16, "4"}};
    int call = 0;
    for (const auto& [cores, threads] : cases) {
        SCOPED_TRACE(cores);
        WhisperCLIEngine engine = engineFor(standIn, cores);
        ASSERT_TRUE(transcribe(engine));
        EXPECT_EQ(standIn.arguments(++call).mid(6, 2),
                  (QStringList{QStringLiteral("-t"), QLatin1String(threads)}));
    }
}

TEST_F(WhisperCLIEngineTest, ShortRecordingsGetAShorterAudioContext) {
    const WhisperStandIn standIn(QStringLiteral("exit 0"));
    WhisperCLIEngine engine = engineFor(standIn);
    const auto wav = [](double seconds) { return TestWav::lasting(seconds).bytes(); };
    // Both limits belong to the shorter context: exactly 8 s still gets 512 and exactly 18 s still
    // gets 1024. Longer recordings, and those without a usable duration, get no option at all, so
    // the recogniser keeps its own default.
    const std::tuple<const char*, QByteArray, QStringList> cases[] = {
        {"5 s", wav(5), {QStringLiteral("-ac"), QStringLiteral("512")}},
        {"8.0 s", wav(8.0), {QStringLiteral("-ac"), QStringLiteral("512")}},
        {"8.001 s", wav(8.001), {QStringLiteral("-ac"), QStringLiteral("1024")}},
        {"12 s", wav(12), {QStringLiteral("-ac"), QStringLiteral("1024")}},
        {"18.0 s", wav(18.0), {QStringLiteral("-ac"), QStringLiteral("1024")}},
        {"18.001 s", wav(18.001), {}},
        {"19 s", wav(19), {}},
        {"no samples", wav(0), {}},
        {"not a WAV file", QByteArray("plain text"), {}},
    };
    int call = 0;
    for (const auto& [name, bytes, expected] : cases) {
        SCOPED_TRACE(name);
        QFile file(audio);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing writes out what is still buffered. Otherwise the engine could find an incomplete
        // recording when it works out the duration.
        file.close();
        ASSERT_TRUE(transcribe(engine));
        // Taking everything from position 17 also shows that nothing else was added.
        EXPECT_EQ(standIn.arguments(++call).mid(17), expected);
    }
    // The engine does not reject a missing recording itself. It still starts the recogniser, only
    // without the optional arguments.
    QFile::remove(audio);
    ASSERT_TRUE(transcribe(engine));
    EXPECT_EQ(standIn.arguments(++call).size(), 17) << "a missing recording adds no audio context";
}

// The dictionary reaches the recogniser as one argument, character for character, whatever it holds.
TEST_F(WhisperCLIEngineTest, DictionaryPromptIsOneLiteralArgument) {
    const WhisperStandIn standIn(QStringLiteral("exit 0"));
    WhisperCLIEngine engine = engineFor(standIn);
    const QString planted = standIn.directory() + QStringLiteral("/planted");
    // The first two entries would create the planted file if a shell ever expanded them. The
    // others hold quotes, a line feed, an option name, a format directive and a variable, each of
    // which would change or split the argument if it were interpreted on the way.
    const QStringList vocabulary{
        QStringLiteral("$(touch '%1')").arg(planted),
        QStringLiteral("`touch %1`").arg(planted),
        QStringLiteral("\"Anführungszeichen\" 'single'"),
        QStringLiteral("two\nlines; rm -rf ~"),
        QStringLiteral("-ng"),
        QStringLiteral("back\\slash %s ${HOME}"),
        QStringLiteral("Zürich"),
    };
    ASSERT_TRUE(transcribe(engine, vocabulary));
    const QStringList arguments = standIn.arguments(1);
    // The expected prompt comes from the same function that builds the real one, so this test
    // covers how the prompt is handed over and not its wording.
    const std::optional<std::string> prompt =
        PersonalDictionary::prompt(CoreBridge::toStdStrings(vocabulary));
    ASSERT_TRUE(prompt);
    // These are the 17 fixed arguments, two for the prompt and two for the audio context. One more
    // would mean that an entry had been split off.
    ASSERT_EQ(arguments.size(), 21);
    EXPECT_EQ(arguments.mid(17, 2),
              (QStringList{QStringLiteral("--prompt"), QString::fromStdString(*prompt)}));
    EXPECT_EQ(arguments.mid(19), (QStringList{QStringLiteral("-ac"), QStringLiteral("1024")}));
    EXPECT_FALSE(QFile::exists(planted));
}

TEST_F(WhisperCLIEngineTest, EmptyDictionaryAddsNoPromptAndLeavesTheTextAlone) {
    const WhisperStandIn standIn(writes(QStringLiteral("anna, deluca, zürich.")));
    WhisperCLIEngine engine = engineFor(standIn);
    // The same list of names would be taken for an echoed prompt if it were in the dictionary.
    // With no dictionary it is ordinary text and keeps its lower case.
    EXPECT_EQ(textOf(engine), QStringLiteral("anna, deluca, zürich."));
    EXPECT_FALSE(standIn.arguments(1).contains(QStringLiteral("--prompt")));
}

TEST_F(WhisperCLIEngineTest, DictionaryRestoresSpellingAndSuppressesAnEchoedPrompt) {
    const QStringList vocabulary{QStringLiteral("Anna"), QStringLiteral("DeLuca"), QStringLiteral("Zürich")};
    // Text with other words in it is only respelled. The second and third rows hold nothing but
    // dictionary words, three of them, and are dropped as an echo of the prompt. The last row also
    // has only dictionary words, but just two, and is kept with its spelling restored.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("we met anna and deluca in zürich"),
         QStringLiteral("we met Anna and DeLuca in Zürich")},
        {QStringLiteral("Anna, DeLuca, Zürich."), QString()},
        {QStringLiteral("zürich zürich anna"), QString()},
        {QStringLiteral("anna deluca"), QStringLiteral("Anna DeLuca")},
    };
    for (const auto& [recognised, expected] : cases) {
        SCOPED_TRACE(recognised.toStdString());
        const WhisperStandIn standIn(writes(recognised));
        WhisperCLIEngine engine = engineFor(standIn);
        EXPECT_EQ(textOf(engine, vocabulary), expected);
    }
}

TEST_F(WhisperCLIEngineTest, TextIsCleaned) {
    const WhisperStandIn standIn(writes(QStringLiteral(" [BLANK_AUDIO] Grüß dich ,  Welt ♪♪ *lacht*\n")));
    WhisperCLIEngine engine = engineFor(standIn);
    // The bracketed marker, the notes and the starred remark are gone, the space before the comma
    // is removed, and the spaces left over are joined or trimmed.
    EXPECT_EQ(textOf(engine), QStringLiteral("Grüß dich, Welt"));
}

TEST_F(WhisperCLIEngineTest, SuccessWithoutATextFileIsEmptyText) {
    // Output on standard error does not make a run fail. Only the way the process ends decides
    // that.
    const WhisperStandIn standIn(QStringLiteral("echo 'all done' >&2\nexit 0"));
    WhisperCLIEngine engine = engineFor(standIn);
    EXPECT_EQ(textOf(engine), QString());
}

// The retry's result is its own, even when the failed first attempt left a text file behind.
TEST_F(WhisperCLIEngineTest, TextOfAFailedAttemptIsNotTakenForTheRetrys) {
    const WhisperStandIn standIn(QStringLiteral(R"(if [ "${@: -1}" != "-ng" ]; then
    printf 'half a sentence' > "$out.txt"
    exit 1
fi
exit 0)"));
    WhisperCLIEngine engine = engineFor(standIn);
    EXPECT_EQ(textOf(engine), QString());
    // Two calls prove that the retry took place. An empty text alone could also come from a first
    // run that was accepted.
    EXPECT_EQ(standIn.calls(), 2);
}

TEST_F(WhisperCLIEngineTest, GraphicsFailureFallsBackToTheProcessorForGood) {
    const WhisperStandIn standIn(failsWithoutNg(QStringLiteral("Hallo")));
    WhisperCLIEngine engine = engineFor(standIn);
    EXPECT_EQ(textOf(engine), QStringLiteral("Hallo"));
    ASSERT_EQ(standIn.calls(), 2);
    EXPECT_EQ(standIn.arguments(2), standIn.arguments(1) + QStringList{QStringLiteral("-ng")});
    EXPECT_TRUE(engine.gpuFailed());
    EXPECT_EQ(logLines, QStringList{QStringLiteral(
                            "Quillvoce: Vulkan transcription failed (Transcription failed: "
                            "ggml_backend: failed to allocate the device buffer). Using the CPU.")});

    // Each further transcription adds just one call, as the engine goes straight to the processor.
    // Counting "-ng" makes sure that the option does not pile up from one run to the next.
    for (int call = 3; call <= 4; ++call) {
        EXPECT_EQ(textOf(engine), QStringLiteral("Hallo"));
        ASSERT_EQ(standIn.calls(), call);
        EXPECT_EQ(standIn.arguments(call).last(), QStringLiteral("-ng"));
        EXPECT_EQ(standIn.arguments(call).count(QStringLiteral("-ng")), 1);
    }
    // The switch is logged when it happens and not again for later runs.
    EXPECT_EQ(logLines.size(), 1);
}

// The backend is loaded, and the device named, only for a run meant for the graphics processor.
TEST_F(WhisperCLIEngineTest, TheChosenGraphicsProcessorIsNamedToTheRecogniserUntilItFails) {
    // The part that records the environment has to come first, because the behaviour after it ends
    // the script.
    const WhisperStandIn standIn(keepsGraphicsEnvironment + failsWithoutNg(QStringLiteral("Hallo")));
    ASSERT_TRUE(
        standIn.plantGraphics(QStringLiteral("0\\tcpu\\tllvmpipe\\n1\\tdiscrete\\tRadeon RX 7600\\n")));
    const QString backend = standIn.directory() + QStringLiteral("/ggml-vulkan.so");
    WhisperCLIEngine engine = engineFor(standIn);
    // Each line of the listing holds an index, a kind and a name. The software device at index 0
    // is passed over for the discrete one at index 1, so the result cannot come from simply taking
    // the first line.
    EXPECT_EQ(QCoro::waitFor(engine.recognitionDevice({})),
              (GraphicsDevice{1, GraphicsDevice::Kind::discrete, QStringLiteral("Radeon RX 7600")}));

    EXPECT_EQ(textOf(engine), QStringLiteral("Hallo"));
    ASSERT_EQ(standIn.calls(), 2);
    EXPECT_EQ(graphicsEnvironment(standIn, 1), (QStringList{backend, QStringLiteral("1")}));
    // The retry is meant for the processor, so neither the backend nor the device may be left in
    // its environment.
    EXPECT_EQ(graphicsEnvironment(standIn, 2),
              (QStringList{QStringLiteral("unset"), QStringLiteral("unset")}));
    EXPECT_EQ(textOf(engine), QStringLiteral("Hallo"));
    EXPECT_EQ(graphicsEnvironment(standIn, 3),
              (QStringList{QStringLiteral("unset"), QStringLiteral("unset")}));
    // Once the graphics processor has failed, the engine no longer reports it as the device in
    // use.
    EXPECT_EQ(QCoro::waitFor(engine.recognitionDevice({})), std::nullopt);
}

TEST_F(WhisperCLIEngineTest, WithoutAGraphicsProcessorTheRecogniserIsToldNothing) {
    const QString unset = QStringLiteral("unset");
    // A choice made by the user takes precedence over the engine's. Naming device 0 loads the
    // backend even for the software device. An empty value rules out every device, so the backend
    // stays unloaded although a discrete one is listed, and the variable reaches the recogniser
    // empty instead of unset.
    const struct {
        const char* name;
        const char* listing;
        bool withBackend;
        std::optional<std::string> userDevices;
        QStringList told;
        bool listed;
    } cases[] = {
        {"only the software device", "0\\tcpu\\tllvmpipe\\n", true, std::nullopt, {unset, unset}, true},
        {"a lister that lists nothing", "", true, std::nullopt, {unset, unset}, true},
        {"no Vulkan backend beside the recogniser",
         "0\\tdiscrete\\tRadeon\\n",
         false,
         std::nullopt,
         {unset, unset},
         false},
        {"the user named the software device",
         "0\\tcpu\\tllvmpipe\\n",
         true,
         "0",
         {QStringLiteral("<backend>"), QStringLiteral("0")},
         true},
        {"the user named no device", "0\\tdiscrete\\tRadeon\\n", true, "", {unset, QString()}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable must be in place before the engine is made and runs, and its scope is this
        // row, so that the next one starts without it.
        const test::ScopedEnvironmentVariable userDevices("GGML_VK_VISIBLE_DEVICES", c.userDevices);
        const WhisperStandIn standIn(keepsGraphicsEnvironment + writes(QStringLiteral("Hallo")));
        ASSERT_TRUE(standIn.plantGraphics(QLatin1String(c.listing), c.withBackend));
        WhisperCLIEngine engine = engineFor(standIn);
        EXPECT_EQ(textOf(engine), QStringLiteral("Hallo"));
        QStringList told = c.told;
        told.replaceInStrings(QStringLiteral("<backend>"),
                              standIn.directory() + QStringLiteral("/ggml-vulkan.so"));
        EXPECT_EQ(graphicsEnvironment(standIn, 1), told);
        EXPECT_FALSE(standIn.arguments(1).contains(QStringLiteral("-ng")));
        // Without a backend beside the recogniser there is no point in asking for devices, so the
        // listing must not be requested in that row.
        EXPECT_EQ(QFile::exists(standIn.directory() + QStringLiteral("/listed")), c.listed);
    }
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(WhisperCLIEngineTest, ProcessorOnlyFailureIsNotRetried) {
    const WhisperStandIn standIn(QStringLiteral("echo 'out of memory' >&2\nexit 1"));
    WhisperCLIEngine engine = engineFor(standIn);
    EXPECT_EQ(failureOf(engine), QStringLiteral("Transcription failed: out of memory"));
    // The first transcription makes two calls, one for the graphics processor and one with "-ng".
    // The second starts with "-ng" at once, and its failure is final, so the total is three and
    // not four.
    EXPECT_EQ(standIn.calls(), 2);
    EXPECT_EQ(failureOf(engine), QStringLiteral("Transcription failed: out of memory"));
    EXPECT_EQ(standIn.calls(), 3);
    EXPECT_EQ(logLines.size(), 1);
}

TEST_F(WhisperCLIEngineTest, FailureIsTypedAndShowsTheLastLineOfTheDiagnostics) {
    struct Case {
        const char* name;
        QString behaviour;
        QString description;
    };
    // The reason is the last line of standard error that is not empty, with its spaces kept, and a
    // line of a single space counts. If there is none, the exit code or the signal is named. A
    // line written before a kill wins over the signal. The flood puts 300000 bytes without a line
    // feed ahead of the reason, so the last line has to be found however long the output is.
    const Case cases[] = {
        {"silent exit 3", QStringLiteral("exit 3"), QStringLiteral("Transcription failed: exit code 3")},
        {"empty lines only", QStringLiteral("printf '\\n\\n\\n' >&2\nexit 7"),
         QStringLiteral("Transcription failed: exit code 7")},
        {"trailing empty lines, spaces kept",
         QStringLiteral("printf 'loading\\n  modèle « introuvable » : échec  \\n\\n\\n' >&2\nexit 3"),
         QStringLiteral("Transcription failed:   modèle « introuvable » : échec  ")},
        {"no final line feed", QStringLiteral("printf 'first\\nlast words' >&2\nexit 2"),
         QStringLiteral("Transcription failed: last words")},
        {"a blank line is not empty", QStringLiteral("printf 'text\\n \\n' >&2\nexit 2"),
         QStringLiteral("Transcription failed:  ")},
        {"standard output is not diagnostics", QStringLiteral("echo 'to stdout'\nexit 4"),
         QStringLiteral("Transcription failed: exit code 4")},
        {"killed after a line", QStringLiteral("echo 'segment 3 of 9' >&2\nkill -KILL $$"),
         QStringLiteral("Transcription failed: segment 3 of 9")},
        {"killed silently", QStringLiteral("kill -KILL $$"),
         QStringLiteral("Transcription failed: terminated by signal 9 (Killed)")},
        {"last line after a flood",
         QStringLiteral("head -c 300000 /dev/zero | tr '\\0' 'x' >&2\necho >&2\n"
                        "echo 'the real reason' >&2\nexit 1"),
         QStringLiteral("Transcription failed: the real reason")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WhisperStandIn standIn(c.behaviour);
        WhisperCLIEngine engine = engineFor(standIn);
        const std::optional<Result<QString>> result = transcribe(engine);
        ASSERT_TRUE(result && result->isError());
        EXPECT_TRUE(result->error().is(TranscriptionError::failed));
        EXPECT_EQ(result->error().description, c.description);
        // Each behaviour ignores its arguments and fails both times, so the error reported is the
        // one from the retry.
        EXPECT_EQ(standIn.calls(), 2);
    }
}

TEST_F(WhisperCLIEngineTest, DiagnosticsFileHoldsTheLatestRunOnly) {
    const WhisperStandIn standIn(QStringLiteral(R"(if [ "${@: -1}" != "-ng" ]; then
    printf 'first attempt, a long line\nand another one\n' >&2
else
    echo 'retry' >&2
fi
exit 1)"));
    WhisperCLIEngine engine = engineFor(standIn);
    EXPECT_EQ(failureOf(engine), QStringLiteral("Transcription failed: retry"));
    QFile diagnostics(workDir + QStringLiteral("/stderr.txt"));
    ASSERT_TRUE(diagnostics.open(QIODevice::ReadOnly));
    // The first attempt writes more than the retry. If the file were reused without being emptied,
    // the end of the longer output would still follow "retry".
    EXPECT_EQ(diagnostics.readAll(), QByteArray("retry\n"));
}

TEST_F(WhisperCLIEngineTest, MissingOrUnusableRecogniserIsReportedWithoutRunning) {
    const QString notExecutable = workDir + QStringLiteral("/plain-file");
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // The content is a valid script, so only the missing execute permission makes it unusable. The
    // directory in the list below is the opposite case: it can have that permission but is not a
    // file to run.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    for (const QString& executable :
         {workDir + QStringLiteral("/missing"), notExecutable, workDir, QString()}) {
        SCOPED_TRACE(executable.toStdString());
        WhisperCLIEngine engine(executable, 6, [this](const QString& line) { logLines << line; });
        EXPECT_FALSE(engine.isExecutable());
        const std::optional<Result<QString>> result = transcribe(engine);
        ASSERT_TRUE(result && result->isError());
        EXPECT_TRUE(result->error().is(TranscriptionError::helperMissing));
        EXPECT_EQ(result->error().description,
                  QStringLiteral("Reinstall Quillvoce to restore its speech engine."));
        // The diagnostics file is made for a run, so its absence shows that the engine gave up
        // before preparing one.
        EXPECT_FALSE(QFile::exists(workDir + QStringLiteral("/stderr.txt")));
    }
    EXPECT_TRUE(logLines.isEmpty());
}

// Errors of the platform (no diagnostics file, no launch) are passed on as they are: no retry.
TEST_F(WhisperCLIEngineTest, LaunchAndFileErrorsAreNotRetried) {
    const WhisperStandIn standIn(writes(QStringLiteral("never")));
    WhisperCLIEngine engine = engineFor(standIn);
    const std::optional<Result<QString>> noDirectory = resultOf(engine.transcribe(
        audio, workDir + QStringLiteral("/gone"), model, RecognitionLanguage::english, {}, {}));
    ASSERT_TRUE(noDirectory && noDirectory->isError());
    EXPECT_EQ(noDirectory->error().domain, ErrorDomain::system);
    EXPECT_EQ(noDirectory->error().description, QStringLiteral("No such file or directory"));
    EXPECT_EQ(standIn.calls(), 0);

    const QString badInterpreter = workDir + QStringLiteral("/bad-interpreter");
    QFile script(badInterpreter);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The file has execute permission, so it passes the engine's check. Only the launch itself
    // finds out that the interpreter named here does not exist.
    script.write("#!/nonexistent/interpreter\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WhisperCLIEngine unlaunchable(badInterpreter, 6, [this](const QString& line) { logLines << line; });
    ASSERT_TRUE(unlaunchable.isExecutable());
    const std::optional<Result<QString>> notStarted = transcribe(unlaunchable);
    ASSERT_TRUE(notStarted && notStarted->isError());
    EXPECT_EQ(notStarted->error().domain, ErrorDomain::system);
    EXPECT_FALSE(notStarted->error().description.isEmpty());

    // A retry on the processor could not cure these errors, so they must not be counted as a
    // failure of the graphics processor.
    EXPECT_FALSE(engine.gpuFailed());
    EXPECT_FALSE(unlaunchable.gpuFailed());
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(WhisperCLIEngineTest, CancelledBeforehandNeverLaunches) {
    const WhisperStandIn standIn(writes(QStringLiteral("never")));
    WhisperCLIEngine engine = engineFor(standIn);
    CancellationSource source;
    // The token is already cancelled when the transcription begins, so the engine has to look at
    // it before it starts a process.
    source.cancel();
    const std::optional<Result<QString>> result =
        transcribe(engine, {QStringLiteral("Anna")}, RecognitionLanguage::english, source.token());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isCancelled());
    EXPECT_EQ(standIn.calls(), 0);
}

// A recogniser that runs until cancelled, with a child of its own; `ignoreTerm` makes both ignore SIGTERM,
// so that only the kill after the grace period ends them.
struct HangCase {
    const char* name;
    bool ignoreTerm;
};

// GoogleTest finds this function by the type of its argument, so it has to stay in the same
// namespace as the type. Without it a failure would show the parameter as raw bytes.
void PrintTo(const HangCase& hang, std::ostream* out) {
    *out << hang.name;
}

class WhisperCLIEngineCancelTest : public WhisperCLIEngineTest,
                                   public testing::WithParamInterface<HangCase> {};

TEST_P(WhisperCLIEngineCancelTest, CancellingEndsTheRecogniserAndItsChildrenWithoutRetry) {
    // The trap must come before the child is started, because an ignored signal stays ignored in
    // the processes a shell launches. The script then reports its own process number and the
    // child's, and waits so that it is still running when the test cancels.
    const WhisperStandIn standIn(QString(GetParam().ignoreTerm ? "trap '' TERM\n" : "") + QStringLiteral(R"(
sleep 3600 &
ready $$ $!
wait)"));
    WhisperCLIEngine engine = engineFor(standIn);
    CancellationSource source;
    ResultTask<QString> task =
        engine.transcribe(audio, workDir, model, RecognitionLanguage::english, {}, source.token());
    const std::optional<QString> ready = standIn.awaitReady();
    ASSERT_TRUE(ready);
    const QStringList pids = ready->split(QLatin1Char(' '));
    ASSERT_EQ(pids.size(), 2);
    const pid_t recogniser = pids[0].toInt();
    const pid_t grandchild = pids[1].toInt();
    // Only direct children are listed, so the recogniser must be the only one. Its own child is
    // not expected here.
    ASSERT_EQ(childrenOfThisProcess(), std::vector<pid_t>{recogniser});

    source.cancel();
    const std::optional<Result<QString>> result = resultOf(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isCancelled());
    // Reaped, not a zombie; nothing else of this process left.
    EXPECT_EQ(::kill(recogniser, 0), -1);
    EXPECT_TRUE(childrenOfThisProcess().empty());
    // Once its parent has ended, this process belongs to another parent and cannot appear in the
    // list checked above, so it is looked up by its number.
    EXPECT_TRUE(awaitExit(grandchild)) << "the recogniser's own child outlived it";
    // A recogniser ended by cancellation also stops with a failure, but this must not lead to a
    // run with "-ng".
    EXPECT_EQ(standIn.calls(), 1);
    EXPECT_FALSE(engine.gpuFailed());
    EXPECT_TRUE(logLines.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Hangs, WhisperCLIEngineCancelTest,
                         testing::Values(HangCase{"EndsOnRequest", false},
                                         HangCase{"IgnoresTheRequest", true}),
                         [](const testing::TestParamInfo<HangCase>& hang) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return std::string(hang.param.name);
                         });

// Cancellation wins even when the recogniser had finished its work before the waiting task learnt of it.
TEST_F(WhisperCLIEngineTest, CancelledAfterTheRecogniserEndedIsStillCancelled) {
    // The report has to come first, because the behaviour after it ends the script.
    const WhisperStandIn standIn(QStringLiteral("ready $$\n") + writes(QStringLiteral("too late")));
    WhisperCLIEngine engine = engineFor(standIn);
    CancellationSource source;
    ResultTask<QString> task =
        engine.transcribe(audio, workDir, model, RecognitionLanguage::english, {}, source.token());
    const std::optional<QString> ready = standIn.awaitReady();
    ASSERT_TRUE(ready);
    // The process has ended by now, but the task has not been awaited yet. Cancelling in this gap
    // leaves a finished run and a cancelled token for the engine to choose between.
    ASSERT_TRUE(awaitExit(ready->toInt()));
    source.cancel();
    const std::optional<Result<QString>> result = resultOf(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isCancelled());
    EXPECT_EQ(standIn.calls(), 1);
    EXPECT_TRUE(childrenOfThisProcess().empty());
}

// Standard input and output on the null device, diagnostics in the file, a process group of its own.
TEST_F(WhisperCLIEngineTest, RecogniserGetsItsStreamsAndItsOwnProcessGroup) {
    // The delimiter "sh" is needed because the script contains a closing parenthesis followed by a
    // quote, which would end a plain raw string. Field 5 of the stat file is the process group,
    // and a process whose group equals its own number leads it. Such a group lets one signal reach
    // the recogniser and its children without touching this process.
    const WhisperStandIn standIn(QStringLiteral(
        R"sh(fds="$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)"
group=$(cut -d' ' -f5 /proc/$$/stat)
printf '%s leader=%s' "$fds" "$( [ "$group" = "$$" ] && echo yes || echo no)" > "$out.txt"
exit 0)sh"));
    WhisperCLIEngine engine = engineFor(standIn);
    EXPECT_EQ(textOf(engine), QStringLiteral("/dev/null /dev/null %1/stderr.txt leader=yes").arg(workDir));
}

} // namespace
} // namespace quillvoce
