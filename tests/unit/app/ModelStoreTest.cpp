/*
 * Exercises ModelStore on real files in a temporary models directory and a real defaults file.
 * Constructing a store scans the directory and settles the selection, so the tests lay out files
 * and settings first and call makeStore() afterwards; a second store on the same directory plays
 * the next start. Changes made behind a running store are picked up by refresh(), or by calls that
 * look at the file again. Downloads end asynchronously, so tests wait on DownloadEnds, which is
 * attached to the store before any install, and only then look at the outcome.
 */
#include "app/models/ModelStore.h"

#include "DownloadEnds.h"
#include "FileSyncLog.h"
#include "TestModels.h"
#include "app/models/ModelDownload.h"
#include "app/models/ModelStoreError.h"

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace quillvoce {
namespace {

using test::DownloadEnds;
namespace FileSyncLog = test::FileSyncLog;
using test::TestModels;

constexpr WhisperModel base = WhisperModel::base;
constexpr WhisperModel small = WhisperModel::small;
constexpr WhisperModel turbo = WhisperModel::turbo;

// An install that reports only the progress the test gives through `reporters`, and ends when cancelled.
ResultTask<void> heldDownload(ModelDownload::Request request, CancellationToken token,
                              std::vector<std::function<void(double)>>* reporters) {
    // This has to happen before the first co_await: the test using it counts the reporters
    // straight after install(), without waiting. The pointer to the test's vector is not used
    // again after this line.
    reporters->push_back(request.progress);
    while (!token.isCancelled()) {
        // Cancellation is polled, so a cancelled install lives on for up to about 5 ms and needs a
        // running event loop to finish. A test must therefore wait for its end.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    co_return cancelled;
}

// The store against a models directory and defaults file of its own. Nothing listens at the repository
// address, so a download that really reaches the network fails at once with "Connection refused".
class ModelStoreTest : public testing::Test {
  protected:
    ModelStoreTest() { defaults.setValue(ModelStore::repositoryKey, QStringLiteral("https://127.0.0.1:1/")); }

    std::unique_ptr<ModelStore> makeStore() {
        auto store = std::make_unique<ModelStore>(models, defaults, TestModels::catalog());
        // Attached before the caller can start a download, so no end is missed. A further
        // makeStore() replaces it, and waitFor() and count() then concern the new store alone.
        ends = std::make_unique<DownloadEnds>(*store);
        return store;
    }

    void installFiles(const std::set<WhisperModel>& installed) const {
        for (const WhisperModel model : installed) {
            // A failing ASSERT leaves this helper but not the test that called it; the test goes
            // on with the failure recorded.
            ASSERT_TRUE(TestModels::install(models, model));
        }
    }

    QString modelPath(WhisperModel model) const {
        return QDir(models).filePath(TestModels::fileNameOf(model));
    }

    std::optional<QString> savedSelection() const {
        return defaults.stringForKey(ModelStore::selectedModelKey);
    }

    // Hidden files in the models directory: staging files and transfer temporaries.
    QStringList hiddenFiles() const {
        // QDir leaves dot files out unless QDir::Hidden is given. The filter then drops the
        // visible files, so finished models do not count.
        return QDir(models)
            .entryList(QDir::Files | QDir::Hidden | QDir::System)
            .filter(QRegularExpression("^\\."));
    }

    // An error message from a deletion that fails: the model's file is swapped for a directory.
    void failUninstall(ModelStore& store, WhisperModel model) const {
        // Deleting a directory as if it were a file fails with "Is a directory". The path stays a
        // directory and the message stays set afterwards, so a caller that needs the model again
        // must remove the directory and install the file anew.
        ASSERT_TRUE(QFile::remove(modelPath(model)));
        ASSERT_TRUE(QDir().mkpath(modelPath(model) + QStringLiteral("/inside")));
        store.uninstall(model);
        ASSERT_EQ(store.errorMessage(), QStringLiteral("Is a directory"));
    }

    // Must come first: the paths of `models` and `defaults` are built from it, and being destroyed
    // last it keeps the directory in place while they exist.
    QTemporaryDir root;
    // Two levels deep on purpose of the directory test, which checks the permissions of both
    // folders created on the way.
    const QString models = root.filePath(QStringLiteral("Quillvoce/Models"));
    DefaultsDatabase defaults{root.filePath(QStringLiteral("defaults.json"))};
    // The download ends of the store made last.
    std::unique_ptr<DownloadEnds> ends;
};

TEST_F(ModelStoreTest, StartUpSettlesTheSelection) {
    struct Row {
        const char* name;
        std::set<WhisperModel> installed;
        std::optional<QString> saved;
        bool startedBefore;
        std::optional<WhisperModel> selected;
        // What "whisperSelectedModel" holds afterwards, and whether the start wrote it.
        std::optional<QString> savedAfter;
        // Tells a value left alone from one written again, which savedAfter cannot show. The last
        // row expects a write although the key is absent both before and after: removing it still
        // sends the change signal.
        bool written;
    };
    const QString baseText = QStringLiteral("base"), smallText = QStringLiteral("small"),
                  turboText = QStringLiteral("turbo"), medium = QStringLiteral("medium");
    // On the first start an installed turbo wins over any saved choice. Later a saved model stays
    // as long as it is installed; otherwise the largest installed one is taken, in the order
    // turbo, small, base. With "small" saved and only base on disk, for example, base is selected
    // and saved. The retired "medium" and the misspelt "Base" match no current model and take the
    // same fallback.
    const Row rows[] = {
        {"first start switches once to turbo", {base, turbo}, baseText, false, turbo, turboText, true},
        {"first start without turbo keeps the saved model",
         {base, small},
         smallText,
         false,
         small,
         smallText,
         false},
        {"an installed saved model stays, unwritten", {base, turbo}, baseText, true, base, baseText, false},
        {"the retired model becomes turbo", {small, turbo}, medium, true, turbo, turboText, true},
        {"the retired model without turbo falls back", {small}, medium, true, small, smallText, true},
        {"a saved model that is gone falls back", {base}, smallText, true, base, baseText, true},
        {"the fallback prefers the largest", {base, small}, std::nullopt, true, small, smallText, true},
        {"the fallback prefers turbo to small", {small, turbo}, std::nullopt, true, turbo, turboText, true},
        {"raw values are case-sensitive",
         {base, turbo},
         QStringLiteral("Base"),
         true,
         turbo,
         turboText,
         true},
        {"nothing installed removes the key", {}, baseText, true, std::nullopt, std::nullopt, true},
        {"first start with nothing installed", {}, std::nullopt, false, std::nullopt, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so files, saved selection and first-start flag are all put
        // back before each store is made.
        QDir(models).removeRecursively();
        installFiles(row.installed);
        if (row.saved) {
            defaults.setValue(ModelStore::selectedModelKey, *row.saved);
        } else {
            defaults.remove(ModelStore::selectedModelKey);
        }
        defaults.setBool(ModelStore::defaultModelIsXLKey, row.startedBefore);
        bool written = false;
        // Connected after the test's own writes to the key, which would otherwise count, and
        // before the constructor that may write it. It is disconnected within the round because
        // the lambda refers to the local `written`.
        const auto watch =
            QObject::connect(&defaults, &DefaultsDatabase::changed, [&written](const QString& key) {
                written = written || key == ModelStore::selectedModelKey;
            });

        const auto store = makeStore();
        QObject::disconnect(watch);
        EXPECT_EQ(store->installed(), row.installed);
        EXPECT_EQ(store->selected(), row.selected);
        EXPECT_EQ(savedSelection(), row.savedAfter);
        EXPECT_EQ(written, row.written);
        // The flag is set after every start, even one that found no turbo. A turbo installed later
        // therefore does not replace the user's choice at the next start.
        EXPECT_TRUE(defaults.boolForKey(ModelStore::defaultModelIsXLKey));
        EXPECT_EQ(store->downloading(), std::nullopt);
        EXPECT_EQ(store->progress(), 0.0);
        EXPECT_TRUE(store->errorMessage().isEmpty());
    }
}

// The models command (or another instance) changes the files and the selection while this store runs.
TEST_F(ModelStoreTest, RefreshFollowsWhatAnotherProcessDid) {
    struct Row {
        const char* name;
        std::set<WhisperModel> before;
        // Receives a second database on the same file, so the store's own `defaults` object is not
        // involved in the change, just as with another process.
        std::function<void(DefaultsDatabase& theirs)> elsewhere;
        std::set<WhisperModel> installed;
        std::optional<WhisperModel> selected;
        // Whether refresh() itself had to save. It is false where the other side already left a
        // fitting choice, and true in the row where the saved model's file is gone.
        bool written;
    };
    const auto save = [](DefaultsDatabase& theirs, const char* raw) {
        theirs.setValue(ModelStore::selectedModelKey, QString::fromLatin1(raw));
    };
    const Row rows[] = {
        {"installed and selected",
         {},
         [&](DefaultsDatabase& theirs) {
             installFiles({base});
             save(theirs, "base");
         },
         {base},
         base,
         false},
        {"another one selected",
         {base, small},
         [&](DefaultsDatabase& theirs) { save(theirs, "base"); },
         {base, small},
         base,
         false},
        {"the selected one removed, the fallback saved",
         {base, small, turbo},
         [&](DefaultsDatabase& theirs) {
             QFile::remove(modelPath(turbo));
             save(theirs, "small");
         },
         {base, small},
         small,
         false},
        {"the saved one's file gone",
         {base, small},
         [&](DefaultsDatabase&) { QFile::remove(modelPath(small)); },
         {base},
         base,
         true},
        {"nothing changed", {small}, [](DefaultsDatabase&) {}, {small}, small, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(models).removeRecursively();
        defaults.remove(ModelStore::selectedModelKey);
        installFiles(row.before);
        const auto store = makeStore();
        // Opened after the store has settled its selection, so it starts from the file as the
        // store left it.
        DefaultsDatabase theirs(defaults.filePath());
        row.elsewhere(theirs);
        bool written = false;
        const auto watch =
            QObject::connect(&defaults, &DefaultsDatabase::changed, [&written](const QString& key) {
                written = written || key == ModelStore::selectedModelKey;
            });
        // Watching began after the foreign change, so any write seen here comes from the refresh.
        store->refresh();
        QObject::disconnect(watch);
        EXPECT_EQ(store->installed(), row.installed);
        EXPECT_EQ(store->selected(), row.selected);
        EXPECT_EQ(savedSelection(),
                  row.selected ? std::optional(QString::fromUtf8(rawValue(*row.selected))) : std::nullopt);
        EXPECT_EQ(written, row.written);
    }
}

TEST_F(ModelStoreTest, TheSwitchToTurboHappensOnlyOnce) {
    installFiles({base, turbo});
    defaults.setValue(ModelStore::selectedModelKey, QStringLiteral("base"));
    // This first start switches from base to turbo and sets the flag; select() then goes back to
    // base. The next store finds the flag set and has to respect that choice.
    makeStore()->select(base);
    const auto second = makeStore();
    EXPECT_EQ(second->selected(), base);
    EXPECT_EQ(savedSelection(), QStringLiteral("base"));
}

TEST_F(ModelStoreTest, StartUpCountsExactSizesOnlyAndRemovesTheRetiredModel) {
    installFiles({small});
    // One byte too long, and below a directory in place of turbo's file: neither counts as
    // installed. The oversized file is left on disk, unlike the retired model, which is deleted at
    // start-up.
    ASSERT_TRUE(TestModels::write(modelPath(base), TestModels::contents(base) + 'x'));
    ASSERT_TRUE(QDir().mkpath(modelPath(turbo)));
    const QString retired = QDir(models).filePath(QStringLiteral("ggml-medium-q5_0.bin"));
    ASSERT_TRUE(TestModels::write(retired, "old model"));
    // A crash's leftovers are neither reused nor deleted.
    const QString leftover = QDir(models).filePath(ModelDownload::stagingFileName(QUuid::createUuid()));
    ASSERT_TRUE(TestModels::write(leftover, "partial"));

    const auto store = makeStore();
    EXPECT_EQ(store->installed(), std::set<WhisperModel>{small});
    // The property gives the same set as a list of raw model names.
    EXPECT_EQ(store->property("installed").toStringList(), QStringList{QStringLiteral("small")});
    EXPECT_FALSE(QFileInfo::exists(retired));
    EXPECT_TRUE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(modelPath(base)));
}

TEST_F(ModelStoreTest, SelectTakesOnlyInstalledIntactModels) {
    installFiles({base, small});
    const auto store = makeStore();
    ASSERT_EQ(store->selected(), small);

    store->select(turbo);
    EXPECT_EQ(store->selected(), small);

    // Leaves small listed as installed with a directory at its path, and sets an error message
    // that the next successful select() must clear.
    failUninstall(*store, small);
    store->select(base);
    EXPECT_EQ(store->selected(), base);
    EXPECT_EQ(savedSelection(), QStringLiteral("base"));
    EXPECT_TRUE(store->errorMessage().isEmpty());

    // Cut short behind the store's back: still listed as installed until the next start, but unusable.
    ASSERT_TRUE(TestModels::write(modelPath(base), TestModels::contents(base).chopped(10)));
    EXPECT_TRUE(store->installed().contains(base));
    EXPECT_EQ(store->url(base), std::nullopt);
    // Being listed is not enough: select() looks at the file each time. Small is refused while a
    // directory stands at its path and accepted once the file is back, with no refresh in between.
    // Base, now 10 bytes short, is then refused in turn.
    store->select(small);
    EXPECT_EQ(store->selected(), base);
    ASSERT_TRUE(QDir(modelPath(small)).removeRecursively());
    ASSERT_TRUE(TestModels::install(models, small));
    store->select(small);
    EXPECT_EQ(store->selected(), small);
    store->select(base);
    EXPECT_EQ(store->selected(), small);
}

// The setting is changed the way a user or another program changes it: in the file, while the store runs.
TEST_F(ModelStoreTest, DownloadAddressComesFromTheRepositorySetting) {
    const auto store = makeStore();
    DefaultsDatabase elsewhere(defaults.filePath());
    // A trailing slash makes no difference to the result. An absent setting and one that is no
    // usable address both lead to the default repository.
    const struct {
        std::optional<QString> setting;
        const char* address;
    } rows[] = {
        {std::nullopt, "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small.bin"},
        {QStringLiteral("https://mirror.example/models"), "https://mirror.example/models/ggml-small.bin"},
        {QStringLiteral("https://mirror.example/models/"), "https://mirror.example/models/ggml-small.bin"},
        {QStringLiteral("not an address"),
         "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small.bin"},
    };
    for (const auto& row : rows) {
        if (row.setting) {
            elsewhere.setValue(ModelStore::repositoryKey, *row.setting);
        } else {
            elsewhere.remove(ModelStore::repositoryKey);
        }
        // The same store answers for all rows, so the address has to be worked out from the file's
        // current setting at each call and not kept from construction.
        EXPECT_EQ(store->downloadAddress(small).toString(), QLatin1String(row.address));
    }
}

TEST_F(ModelStoreTest, SnapshotIsAHardLinkThatOutlivesTheModel) {
    QTemporaryDir session;
    EXPECT_TRUE(makeStore()->snapshot(session.path()).error().is(ModelStoreError::missingModel));

    installFiles({turbo});
    const auto store = makeStore();
    const Result<QString> snapshot = store->snapshot(session.path());
    ASSERT_TRUE(snapshot.hasValue());
    EXPECT_EQ(snapshot.value(), QDir(session.path()).filePath(TestModels::fileNameOf(turbo)));
    // The word `struct` is needed because the function of the same name hides the type.
    struct stat model {
    }, link{};
    ASSERT_EQ(::stat(QFile::encodeName(modelPath(turbo)).constData(), &model), 0);
    ASSERT_EQ(::stat(QFile::encodeName(snapshot.value()).constData(), &link), 0);
    // Equal inode numbers show that both names belong to one file, so the snapshot took no second
    // copy of the data.
    EXPECT_EQ(model.st_ino, link.st_ino);

    // Uninstalling removes only the name in the models directory. The data lives on as long as the
    // session's link does, so a session in progress keeps its model.
    store->uninstall(turbo);
    EXPECT_TRUE(TestModels::catalog().verify(turbo, snapshot.value(), {}).hasValue());
    EXPECT_TRUE(store->snapshot(session.path()).error().is(ModelStoreError::missingModel));
}

TEST_F(ModelStoreTest, SnapshotNeverOverwritesAFileInTheWay) {
    installFiles({base});
    const auto store = makeStore();
    QTemporaryDir session;
    const QString inTheWay = QDir(session.path()).filePath(TestModels::fileNameOf(base));
    ASSERT_TRUE(TestModels::write(inTheWay, "someone else's"));
    const Result<QString> snapshot = store->snapshot(session.path());
    ASSERT_TRUE(snapshot.isError());
    // An existing target has to end in an error. It must not lead to the copying used when a hard
    // link is impossible, since that could replace the other file's contents.
    EXPECT_EQ(snapshot.error().description, QStringLiteral("File exists"));
    QFile file(inTheWay);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("someone else's"));
}

TEST_F(ModelStoreTest, SnapshotCopiesAcrossFileSystems) {
    QTemporaryDir session(QStringLiteral("/dev/shm/quillvoce-test-XXXXXX"));
    struct stat sessionInfo {
    }, rootInfo{};
    // Hard links cannot cross file systems, which is what forces the copy. If both directories
    // were on the same device, the link would succeed and the test would show nothing about
    // copying.
    if (!session.isValid() || ::stat(QFile::encodeName(session.path()).constData(), &sessionInfo) != 0 ||
        ::stat(QFile::encodeName(root.path()).constData(), &rootInfo) != 0 ||
        sessionInfo.st_dev == rootInfo.st_dev) {
        GTEST_SKIP() << "needs /dev/shm on a file system other than the test directory's";
    }
    installFiles({small});
    const auto store = makeStore();
    const Result<QString> snapshot = store->snapshot(session.path());
    ASSERT_TRUE(snapshot.hasValue());
    EXPECT_TRUE(TestModels::catalog().verify(small, snapshot.value(), {}).hasValue());
}

TEST_F(ModelStoreTest, UninstallFallsBackFromTheSelectedModel) {
    struct Row {
        const char* name;
        std::set<WhisperModel> installed;
        WhisperModel selected, removed;
        std::optional<WhisperModel> selectedAfter;
    };
    const Row rows[] = {
        {"selected turbo gives way to small", {base, small, turbo}, turbo, turbo, small},
        {"another model keeps the selection", {base, small, turbo}, base, small, base},
        {"the last model leaves nothing selected", {base}, base, base, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(models).removeRecursively();
        installFiles(row.installed);
        const auto store = makeStore();
        // Needed because a start with turbo installed settles on turbo; the second row has to have
        // base selected before small is removed.
        store->select(row.selected);
        store->uninstall(row.removed);
        EXPECT_FALSE(store->installed().contains(row.removed));
        EXPECT_FALSE(QFileInfo::exists(modelPath(row.removed)));
        EXPECT_EQ(store->selected(), row.selectedAfter);
        // With no model left the key is removed, not set to an empty text.
        EXPECT_EQ(savedSelection(), row.selectedAfter
                                        ? std::optional(QString::fromUtf8(rawValue(*row.selectedAfter)))
                                        : std::nullopt);
    }
}

TEST_F(ModelStoreTest, UninstallEdgeCases) {
    installFiles({small, turbo});
    const auto store = makeStore();

    // Not installed: nothing happens.
    store->uninstall(base);
    EXPECT_EQ(store->installed(), (std::set<WhisperModel>{small, turbo}));

    // A file that cannot be deleted: the message shows, the model stays installed and selected.
    failUninstall(*store, turbo);
    // A failed deletion must not change the state: otherwise the store would fall back to small
    // although turbo's path is still occupied.
    EXPECT_TRUE(store->installed().contains(turbo));
    EXPECT_EQ(store->selected(), turbo);

    // A file already gone: the model is simply no longer installed, and the message is cleared.
    ASSERT_TRUE(QFile::remove(modelPath(small)));
    store->uninstall(small);
    EXPECT_EQ(store->installed(), std::set<WhisperModel>{turbo});
    EXPECT_TRUE(store->errorMessage().isEmpty());
}

TEST_F(ModelStoreTest, InstallIsIgnoredForInstalledModelsAndWhileAnotherDownloadRuns) {
    installFiles({base, small});
    const auto store = makeStore();
    store->install(base);
    EXPECT_EQ(store->downloading(), std::nullopt);

    store->install(turbo);
    ASSERT_EQ(store->downloading(), turbo);
    // The error message serves as a marker. Had one of the ignored installs below gone any further
    // and reset the state, the message would be gone.
    failUninstall(*store, small);
    store->install(WhisperModel::turbo);
    store->install(WhisperModel::small);
    EXPECT_EQ(store->downloading(), turbo);
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Is a directory"));
    // Lets the running download fail and end before the store and the fixture's directory go away.
    ASSERT_TRUE(ends->waitFor(1));
}

// Progress that a cancelled download still reports never reaches the download that followed it.
TEST_F(ModelStoreTest, ProgressOfACancelledDownloadIsIgnored) {
    std::vector<std::function<void(double)>> reporters;
    // Takes the download step as a function, so no transfer runs and the test decides when
    // progress is reported. `reporters` is declared before the store because the installs write to
    // it.
    ModelStore store(models, defaults, TestModels::catalog(), std::nullopt,
                     [&reporters](ModelDownload::Request request, CancellationToken token) {
                         return heldDownload(std::move(request), std::move(token), &reporters);
                     });
    DownloadEnds ended(store);
    store.install(turbo);
    // Cancelling only requests the end. The first install is still asleep when the second one
    // starts, so for a moment both exist, and the store must tell their progress reports apart.
    store.cancelDownload();
    store.install(base);
    ASSERT_EQ(reporters.size(), 2u);
    reporters[1](0.25);
    EXPECT_EQ(store.progress(), 0.25);
    // A late report from the cancelled turbo download: 0.9 must not replace the 0.25 that belongs
    // to base.
    reporters[0](0.9);
    EXPECT_EQ(store.progress(), 0.25);
    EXPECT_EQ(store.downloading(), base);
    store.cancelDownload();
    // Both held installs end before the test does, so none outlives the store.
    EXPECT_TRUE(ended.waitFor(2));
}

TEST_F(ModelStoreTest, CompleteLegacyDownloadIsAdoptedWithoutNetwork) {
    ASSERT_TRUE(TestModels::install(models, small, ModelDownload::legacyFileName(small)));
    const auto store = makeStore();
    ASSERT_EQ(store->selected(), std::nullopt);
    // Started before install() so that the log holds every sync and rename of the adoption, in
    // order.
    FileSyncLog::start();
    store->install(small);
    ASSERT_TRUE(ends->waitFor(1));

    // A model is trusted on its size from now on, so its contents reach the disk before it takes its name,
    // and the name before it counts as installed: a power cut never leaves a full-size file of zeros.
    const std::vector<std::string> calls = FileSyncLog::stop();
    const std::string directory = QDir(models).canonicalPath().toStdString();
    const std::string intoPlace = " " + modelPath(small).toStdString();
    const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.starts_with("rename ") && call.ends_with(intoPlace);
    });
    // Must be an ASSERT, since the next line dereferences the iterator.
    ASSERT_NE(renamed, calls.end());
    // Cuts the source path out of "rename <from> <to>"; 7 is the length of "rename ". For "rename
    // A B", 10 characters long, the ending " B" takes 2, which leaves 10 - 7 - 2 = 1 character,
    // "A".
    const std::string staging = renamed->substr(7, renamed->size() - 7 - intoPlace.size());
    EXPECT_TRUE(staging.ends_with(".partial")) << staging;
    // The search stops at the rename and returns `renamed` if it finds nothing, so this holds only
    // if the staging file was synced earlier. The next search runs from the rename to the end and
    // so asks for a directory sync after it.
    EXPECT_TRUE(std::find(calls.begin(), renamed, "fsync " + staging) != renamed) << "the contents first";
    EXPECT_TRUE(std::find(renamed, calls.end(), "fsync " + directory) != calls.end()) << "then the name";

    EXPECT_TRUE(store->errorMessage().isEmpty());
    EXPECT_EQ(store->installed(), std::set<WhisperModel>{small});
    // Nothing was selected before, so the newly installed model becomes the selection and is
    // saved.
    EXPECT_EQ(store->selected(), small);
    EXPECT_EQ(savedSelection(), QStringLiteral("small"));
    EXPECT_EQ(store->downloading(), std::nullopt);
    EXPECT_EQ(store->progress(), 0.0);
    EXPECT_TRUE(TestModels::catalog().verify(small, modelPath(small), {}).hasValue());
    EXPECT_FALSE(QFileInfo::exists(QDir(models).filePath(ModelDownload::legacyFileName(small))));
    EXPECT_EQ(hiddenFiles(), QStringList());
}

TEST_F(ModelStoreTest, IncompleteOrForeignLegacyFileIsKeptAndDownloadedAfresh) {
    // The first file has the wrong size. The second has three bytes replaced by three others, so
    // its size is right and only its digest can reveal it.
    const struct {
        const char* name;
        QByteArray contents;
    } rows[] = {
        {"cut short", TestModels::contents(small).left(1000)},
        {"right size, wrong contents", TestModels::contents(small).replace(0, 3, "xyz")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString legacy = QDir(models).filePath(ModelDownload::legacyFileName(small));
        ASSERT_TRUE(TestModels::write(legacy, row.contents));
        const auto store = makeStore();
        store->install(small);
        ASSERT_TRUE(ends->waitFor(1));
        // The transfer was tried (and found nobody at the repository address).
        EXPECT_EQ(store->errorMessage(), QStringLiteral("Connection refused"));
        EXPECT_TRUE(store->installed().empty());
        // A file that could not be adopted is not the store's to delete, so it stays, whereas the
        // failed transfer leaves no staging file behind.
        EXPECT_TRUE(QFileInfo::exists(legacy));
        EXPECT_FALSE(QFileInfo::exists(modelPath(small)));
        EXPECT_EQ(hiddenFiles(), QStringList());
    }
}

TEST_F(ModelStoreTest, ModelsDirectoryIsCreatedPrivateOrTheFailureIsShown) {
    // Every folder made on the way is private, whatever the umask.
    for (const mode_t mask : {mode_t(0277), mode_t(0)}) {
        ASSERT_TRUE(QDir(root.filePath(QStringLiteral("Quillvoce"))).removeRecursively());
        const auto store = makeStore();
        // The umask belongs to the whole process, so it is changed just for the install and put
        // back before the checks.
        const mode_t previous = ::umask(mask);
        store->install(base);
        ASSERT_TRUE(ends->waitFor(1));
        ::umask(previous);
        for (const QString& made : {models, root.filePath(QStringLiteral("Quillvoce"))}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &info), 0);
            // The mask 07777 includes the set-id and sticky bits, so these must be clear as well.
            EXPECT_EQ(info.st_mode & 07777, 0700u) << made.toStdString() << ", umask " << std::oct << mask;
        }
    }
    ASSERT_TRUE(QDir(models).removeRecursively());
    ASSERT_TRUE(TestModels::write(models, "a file where the directory belongs"));
    const auto store = makeStore();
    store->install(base);
    // Checked without waiting: when the directory cannot be made, the end is reported within
    // install() itself, and the store is idle again on return.
    EXPECT_EQ(ends->count(), 1);
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Not a directory"));
    EXPECT_EQ(store->downloading(), std::nullopt);
}

} // namespace
} // namespace quillvoce
