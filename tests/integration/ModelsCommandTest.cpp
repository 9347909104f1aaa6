/*
 * Runs the models command inside the test program and checks its exit code and what it writes to
 * each stream. Results go to `out`; progress, usage and errors go to `err`. The code is 0 when the
 * request was met, 1 when it was understood but failed, 2 for wrong usage and 128 plus the signal
 * number after an interruption. A test puts models or a repository address in place first, then
 * calls makeStore() and only then run(), which dereferences the store.
 */
#include "cli/ModelsCommand.h"

#include "HttpsServerEnvironment.h"
#include "TestModels.h"
#include "app/models/ModelStore.h"
#include "app/models/ModelStoreError.h"
#include "app/recognition/WhisperCLIEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace quillvoce {
namespace {

using test::HttpsTestServer;
using test::TestModels;

class ModelsCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        server = test::httpsServerWithTestModels();
        ASSERT_TRUE(server);
        defaults.setValue(ModelStore::repositoryKey, server->url(QStringLiteral("static/")).toString());
    }

    // Not part of SetUp, so that a test can first place model files or change the repository
    // address for the store to find.
    void makeStore() {
        store =
            std::make_unique<ModelStore>(models, defaults, TestModels::catalog(), server->trustingTestCa());
    }

    // Both texts are cleared first, so the checks after a run see that run alone. `terminal`
    // chooses between a progress bar and separate progress lines.
    int run(const QStringList& arguments, bool terminal = false) {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return runModelsCommand(arguments, *store, engine, outStream, errStream, terminal);
    }

    // Staging files start with a dot and need QDir::Hidden to be listed; an empty list means that
    // the download cleaned up.
    QStringList hiddenFiles() const {
        return QDir(models)
            .entryList(QDir::Files | QDir::Hidden | QDir::System)
            .filter(QRegularExpression("^\\."));
    }

    HttpsTestServer* server = nullptr;
    // Comes before the members whose initialisers take a path from it.
    QTemporaryDir root;
    const QString models = root.filePath(QStringLiteral("Models"));
    DefaultsDatabase defaults{root.filePath(QStringLiteral("defaults.json"))};
    std::unique_ptr<ModelStore> store;
    // No recogniser and no Vulkan backend beside it: recognition would run on the processor.
    WhisperCLIEngine engine{root.filePath(QStringLiteral("libexec/whisper-cli"))};
    QString out, err;
};

TEST_F(ModelsCommandTest, ListShowsEveryModelWithItsState) {
    ASSERT_TRUE(TestModels::install(models, WhisperModel::base));
    ASSERT_TRUE(TestModels::install(models, WhisperModel::turbo));
    makeStore();
    ASSERT_EQ(run({QStringLiteral("list")}), 0);
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for each of the three models and one for the way recognition would run.
    ASSERT_EQ(lines.size(), 4);
    // In the order of the printed lines. The first two characters are the selection mark: turbo
    // has the star though nothing was selected here, so the store chose it itself. A model that is
    // not installed ends its line with a size and no state.
    const struct {
        const char* start;
        const char* raw;
        const char* state;
    } rows[] = {
        {"  Quillvoce XS", "base", "  installed"},
        {"  Quillvoce S", "small", "MB"},
        {"* Quillvoce XL", "turbo", "  installed, selected"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines[i].startsWith(QLatin1String(rows[i].start))) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].contains(QLatin1String(rows[i].raw))) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].endsWith(QLatin1String(rows[i].state))) << lines[i].toStdString();
    }
    EXPECT_EQ(lines[3], QStringLiteral("Recognition on this computer: processor"));
    EXPECT_TRUE(err.isEmpty());
}

TEST_F(ModelsCommandTest, UsageErrorsExitWithTwo) {
    makeStore();
    // Names must match exactly: "Base" differs only in its capital and "tűrbo" in a single letter.
    // A missing model and a surplus argument are usage errors too.
    const QStringList cases[] = {
        {},
        {QStringLiteral("install")},
        {QStringLiteral("install"), QStringLiteral("medium")},
        {QStringLiteral("install"), QStringLiteral("Base")},
        {QStringLiteral("select"), QStringLiteral("tűrbo")},
        {QStringLiteral("frobnicate"), QStringLiteral("base")},
        {QStringLiteral("list"), QStringLiteral("base")},
        {QStringLiteral("remove"), QStringLiteral("base"), QStringLiteral("small")},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(run(arguments), 2);
        EXPECT_TRUE(err.startsWith(QLatin1String("usage: quillvoce models ")));
        EXPECT_TRUE(out.isEmpty());
    }
}

TEST_F(ModelsCommandTest, SelectAndRemove) {
    ASSERT_TRUE(TestModels::install(models, WhisperModel::base));
    ASSERT_TRUE(TestModels::install(models, WhisperModel::small));
    makeStore();
    // "turbo" is a known name, so this is a failed request with code 1 and not a usage error with
    // code 2.
    EXPECT_EQ(run({QStringLiteral("select"), QStringLiteral("turbo")}), 1);
    EXPECT_EQ(err, QStringLiteral("Quillvoce XL is not installed.\n"));

    EXPECT_EQ(run({QStringLiteral("select"), QStringLiteral("base")}), 0);
    EXPECT_EQ(store->selected(), WhisperModel::base);
    EXPECT_EQ(defaults.stringForKey(ModelStore::selectedModelKey), QStringLiteral("base"));

    EXPECT_EQ(run({QStringLiteral("remove"), QStringLiteral("base")}), 0);
    EXPECT_FALSE(QFileInfo::exists(QDir(models).filePath(TestModels::fileNameOf(WhisperModel::base))));
    // Removing the selected model passes the selection to the one still installed.
    EXPECT_EQ(store->selected(), WhisperModel::small);

    // The same command a second time: the model is gone by now, which is reported and not passed
    // over as done.
    EXPECT_EQ(run({QStringLiteral("remove"), QStringLiteral("base")}), 1);
    EXPECT_EQ(err, QStringLiteral("Quillvoce XS is not installed.\n"));
}

TEST_F(ModelsCommandTest, InstallShowsProgressAsLinesOrAsABar) {
    makeStore();
    ASSERT_EQ(run({QStringLiteral("install"), QStringLiteral("base")}), 0) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("Installed Quillvoce XS.\n"));
    const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Only the first and last lines are fixed. How many lie between depends on how the data
    // arrives.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), QStringLiteral("Quillvoce XS: 0%"));
    EXPECT_EQ(lines.last(), QStringLiteral("Quillvoce XS: 100%"));
    EXPECT_TRUE(store->installed().contains(WhisperModel::base));

    // On a terminal each step starts with a carriage return and redraws the same line, so the
    // whole run contains a single line break, after 100%.
    ASSERT_EQ(run({QStringLiteral("install"), QStringLiteral("small")}, true), 0) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QStringLiteral("\rQuillvoce S [------------------------------]   0%")));
    EXPECT_TRUE(err.endsWith(QStringLiteral("\rQuillvoce S [##############################] 100%\n")));
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1);

    // Asking for a model that is already there counts as met: code 0, with the sentence on `out`.
    EXPECT_EQ(run({QStringLiteral("install"), QStringLiteral("small")}), 0);
    EXPECT_EQ(out, QStringLiteral("Quillvoce S is already installed.\n"));
}

TEST_F(ModelsCommandTest, FailedInstallPrintsTheSentence) {
    defaults.setValue(ModelStore::repositoryKey, server->url(QStringLiteral("missing/")).toString());
    makeStore();
    EXPECT_EQ(run({QStringLiteral("install"), QStringLiteral("turbo")}), 1);
    // Checks only the end of the text, as progress may have been printed before the failure.
    EXPECT_TRUE(err.endsWith(httpError(404).description + QLatin1Char('\n'))) << err.toStdString();
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(hiddenFiles(), QStringList());
}

TEST_F(ModelsCommandTest, InterruptedInstallCleansUp) {
    defaults.setValue(ModelStore::repositoryKey, server->url(QStringLiteral("slow/")).toString());
    makeStore();
    // Raised while run() is still busy with the install. By default SIGINT would end the whole
    // test program, so the command must have its own handling in place by the time data arrives.
    QObject::connect(store.get(), &ModelStore::progressChanged, [s = store.get()] {
        if (s->progress() > 0.0) {
            std::raise(SIGINT);
        }
    });
    // 130 where SIGINT is 2, the code a shell gives for a program ended by that signal. The checks
    // that follow do not wait, so run() may return only once the staging file is gone.
    EXPECT_EQ(run({QStringLiteral("install"), QStringLiteral("turbo")}), 128 + SIGINT);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(store->installed().contains(WhisperModel::turbo));
    EXPECT_EQ(hiddenFiles(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(QDir(models).filePath(TestModels::fileNameOf(WhisperModel::turbo))));
}

} // namespace
} // namespace quillvoce
