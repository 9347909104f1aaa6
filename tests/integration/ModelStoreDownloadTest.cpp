/*
 * Drives a real store through installs from the HTTPS test server and checks what remains
 * afterwards: the selection, the message, the installed models and the files on disk. The
 * repository address goes into the defaults, makeStore() builds the store and attaches the
 * progress recorder and the counter of ended downloads, and the test then installs and waits for
 * that count. Files are checked only after the wait, because the store can be idle again while the
 * task behind it is still cleaning up.
 */
#include "DownloadEnds.h"
#include "HttpsServerEnvironment.h"
#include "TestLoop.h"
#include "TestModels.h"
#include "app/models/ModelDownload.h"
#include "app/models/ModelStore.h"
#include "app/models/ModelStoreError.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace quillvoce {
namespace {

using test::DownloadEnds;
using test::HttpsTestServer;
using test::TestLoop;
using test::TestModels;

// The store downloading from the HTTPS test server, which serves the generated models under their file
// names. The repository address picks the server's behaviour: "static/", "slow/", "extra/"...
class ModelStoreDownloadTest : public testing::Test {
  protected:
    void SetUp() override {
        server = test::httpsServerWithTestModels();
        ASSERT_TRUE(server);
        useRepository(QStringLiteral("static/"));
    }

    void useRepository(const QString& route) {
        defaults.setValue(ModelStore::repositoryKey, server->url(route).toString());
    }

    // The recorder is connected before a test can add its own slot. Qt calls slots in the order of
    // connection, so a test's slot finds the current value already in `progress`. The lambda takes
    // the plain pointer, since the connection ends with the store.
    std::unique_ptr<ModelStore> makeStore(const ModelCatalog& catalog = TestModels::catalog()) {
        auto store = std::make_unique<ModelStore>(models, defaults, catalog, server->trustingTestCa());
        QObject::connect(store.get(), &ModelStore::progressChanged,
                         [this, s = store.get()] { progress.push_back(s->progress()); });
        // A new counter for each store, so a test that makes several waits for 1 each time.
        ends = std::make_unique<DownloadEnds>(*store);
        return store;
    }

    // `total` counts from the making of the store and not from the last wait: a second install on
    // the same store waits for 2. A cancelled download counts as an end too.
    bool waitForEnds(int total) { return ends->waitFor(total); }

    QString modelPath(WhisperModel model) const {
        return QDir(models).filePath(TestModels::fileNameOf(model));
    }

    // A finished model has a name without a leading dot, so whatever is found here is a leftover
    // of a download. A directory that does not exist yet gives an empty list as well.
    QStringList hiddenFiles() const {
        return QDir(models)
            .entryList(QDir::Files | QDir::Hidden | QDir::System)
            .filter(QRegularExpression("^\\."));
    }

    void expectIdleWithNothingLeft(const ModelStore& store) const {
        EXPECT_EQ(store.downloading(), std::nullopt);
        EXPECT_EQ(store.progress(), 0.0);
        EXPECT_EQ(hiddenFiles(), QStringList());
    }

    HttpsTestServer* server = nullptr;
    // Declared before `models` and `defaults`, which take their paths from it, and so also
    // destroyed after them.
    QTemporaryDir root;
    const QString models = root.filePath(QStringLiteral("Models"));
    DefaultsDatabase defaults{root.filePath(QStringLiteral("defaults.json"))};
    std::vector<double> progress;
    // The download ends of the store made last.
    std::unique_ptr<DownloadEnds> ends;
};

TEST_F(ModelStoreDownloadTest, InstallDownloadsVerifiesAndSelects) {
    const auto store = makeStore();
    // Takes the value through the Qt property, where "no download" reads as an empty string. One
    // install must therefore give exactly "small" and then an empty string.
    std::vector<QString> downloading;
    QObject::connect(store.get(), &ModelStore::downloadingChanged, [&downloading, s = store.get()] {
        downloading.push_back(s->property("downloading").toString());
    });
    store->install(WhisperModel::small);
    ASSERT_TRUE(waitForEnds(1));

    EXPECT_TRUE(store->errorMessage().isEmpty());
    EXPECT_EQ(store->installed(), std::set<WhisperModel>{WhisperModel::small});
    EXPECT_EQ(store->selected(), WhisperModel::small);
    EXPECT_EQ(defaults.stringForKey(ModelStore::selectedModelKey), QStringLiteral("small"));
    EXPECT_TRUE(
        TestModels::catalog().verify(WhisperModel::small, modelPath(WhisperModel::small), {}).hasValue());
    EXPECT_EQ(downloading, (std::vector<QString>{QStringLiteral("small"), QString()}));
    // Rising to 100 %, then back to 0 when the store is idle again.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 0.0);
    EXPECT_EQ(progress[progress.size() - 2], 1.0);
    // Leaves out the last value, the fall back to 0. For 0, 0.5, 1, 0 it compares only 0.5 with 0
    // and 1 with 0.5.
    for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
        EXPECT_GT(progress[i], progress[i - 1]);
    }
    expectIdleWithNothingLeft(*store);

    // A second model does not take over the selection.
    store->install(WhisperModel::base);
    ASSERT_TRUE(waitForEnds(2));
    EXPECT_EQ(store->installed(), (std::set<WhisperModel>{WhisperModel::base, WhisperModel::small}));
    EXPECT_EQ(store->selected(), WhisperModel::small);
}

TEST_F(ModelStoreDownloadTest, FailedInstallsShowTheReasonAndLeaveNothing) {
    const ModelCatalog catalog = TestModels::catalog();
    const ModelFileCheck& genuine = catalog.check(WhisperModel::base);
    // Only the digest is changed. Size and algorithm stay genuine, so the transfer itself succeeds
    // and the digest alone causes the failure.
    const ModelCatalog wrongDigest = catalog.replacing(
        WhisperModel::base, {genuine.expectedSize, genuine.algorithm, QString(64, QLatin1Char('0'))});
    const QString invalid = description(ModelStoreError::invalidDownload);
    const struct {
        const char* name;
        QString repository;
        ModelCatalog catalog;
        std::optional<QString> message;
    } rows[] = {
        {"not found", server->url(QStringLiteral("missing/")).toString(), TestModels::catalog(),
         httpError(404).description},
        {"longer than the model", server->url(QStringLiteral("extra/")).toString(), TestModels::catalog(),
         invalid},
        {"right size, wrong digest", server->url(QStringLiteral("static/")).toString(), wrongDigest, invalid},
        // Verified as the bytes arrive: what arrived is what counts.
        {"one byte changed in transit", server->url(QStringLiteral("flipped/")).toString(),
         TestModels::catalog(), invalid},
        {"cut short, ending as if complete", server->url(QStringLiteral("cut/")).toString(),
         TestModels::catalog(), invalid},
        {"a plain-HTTP mirror", server->url(QStringLiteral("static/")).toString().replace("https:", "http:"),
         TestModels::catalog(), invalid},
        // The network library's own text.
        {"connection dropped half-way", server->url(QStringLiteral("truncated/")).toString(),
         TestModels::catalog(), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set directly and not through useRepository(), because a row holds a whole address, one
        // of them with another scheme.
        defaults.setValue(ModelStore::repositoryKey, row.repository);
        // A store of its own for each row, so that no message or state is carried over from the
        // row before.
        const auto store = makeStore(row.catalog);
        store->install(WhisperModel::base);
        ASSERT_TRUE(waitForEnds(1));
        if (row.message) {
            EXPECT_EQ(store->errorMessage(), *row.message);
        } else {
            EXPECT_FALSE(store->errorMessage().isEmpty());
            // A broken connection must not be shown as an invalid file.
            EXPECT_NE(store->errorMessage(), invalid);
        }
        EXPECT_TRUE(store->installed().empty());
        EXPECT_EQ(store->selected(), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(modelPath(WhisperModel::base)));
        expectIdleWithNothingLeft(*store);
    }
}

TEST_F(ModelStoreDownloadTest, CancellingLeavesNothingAndShowsNothing) {
    useRepository(QStringLiteral("slow/"));
    // Before the transfer has started, and once data is arriving.
    for (const bool midway : {false, true}) {
        SCOPED_TRACE(midway ? "during the transfer" : "right after install");
        progress.clear();
        const auto store = makeStore();
        store->install(WhisperModel::turbo);
        // Without this wait no event loop turns between install() and cancelDownload(), so the
        // cancellation comes before any data could be handled.
        if (midway) {
            TestLoop firstData;
            QObject::connect(store.get(), &ModelStore::progressChanged, [&firstData, s = store.get()] {
                if (s->progress() > 0.0) {
                    firstData.quit();
                }
            });
            ASSERT_TRUE(firstData.run());
        }
        store->cancelDownload();
        // The store is idle as soon as cancelDownload() returns. The task behind it ends later, in
        // the event loop, so the files are looked at only after waitForEnds().
        EXPECT_EQ(store->downloading(), std::nullopt);
        EXPECT_EQ(store->progress(), 0.0);

        ASSERT_TRUE(waitForEnds(1));
        // Cancelling is the user's own choice and not a failure, so no message may appear.
        EXPECT_TRUE(store->errorMessage().isEmpty());
        EXPECT_TRUE(store->installed().empty());
        EXPECT_FALSE(QFileInfo::exists(modelPath(WhisperModel::turbo)));
        expectIdleWithNothingLeft(*store);
    }
}

TEST_F(ModelStoreDownloadTest, ANewDownloadIsNeverTouchedByACancelledOne) {
    // The first transfer runs at full speed, so more of its data is already queued when it is cancelled;
    // the second one trickles.
    const auto store = makeStore();
    store->install(WhisperModel::turbo);
    // Also serves as the mark that the switch has not happened yet. It cannot be 0 afterwards,
    // because the recorder has by then stored at least the value that led here.
    std::size_t secondStart = 0;
    TestLoop firstData;
    // Cancels and installs within the signal itself, so no event is handled between the two and
    // whatever the first transfer has queued arrives while the second is current. The test for
    // turbo keeps the second download's own progress from setting this off again.
    QObject::connect(store.get(), &ModelStore::progressChanged, [&, s = store.get()] {
        if (s->downloading() == WhisperModel::turbo && s->progress() > 0.0 && secondStart == 0) {
            s->cancelDownload();
            useRepository(QStringLiteral("slow/"));
            s->install(WhisperModel::base);
            secondStart = progress.size();
            firstData.quit();
        }
    });
    ASSERT_TRUE(firstData.run());
    EXPECT_EQ(store->downloading(), WhisperModel::base);
    // Two ends: the cancelled download and the completed one.
    ASSERT_TRUE(waitForEnds(2));

    EXPECT_TRUE(store->errorMessage().isEmpty());
    EXPECT_EQ(store->installed(), std::set<WhisperModel>{WhisperModel::base});
    EXPECT_FALSE(QFileInfo::exists(modelPath(WhisperModel::turbo)));
    // From the second start on: 0, rising to 100 %, then idle.
    const std::vector<double> second(progress.begin() + static_cast<std::ptrdiff_t>(secondStart),
                                     progress.end());
    // Only values recorded after the switch are judged. A late value from the first transfer would
    // land among them and break the strict rise, and a late reset to 0 would do the same.
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second.back(), 0.0);
    EXPECT_EQ(second[second.size() - 2], 1.0);
    for (std::size_t i = 1; i + 1 < second.size(); ++i) {
        EXPECT_GT(second[i], second[i - 1]) << "at " << i;
    }
    expectIdleWithNothingLeft(*store);
}

TEST_F(ModelStoreDownloadTest, AStoreGoingAwayEndsItsDownloadCleanly) {
    useRepository(QStringLiteral("slow/"));
    auto store = makeStore();
    store->install(WhisperModel::turbo);
    // Waits for data so that the transfer is truly under way when the store is destroyed.
    TestLoop firstData;
    QObject::connect(store.get(), &ModelStore::progressChanged, [&firstData, s = store.get()] {
        if (s->progress() > 0.0) {
            firstData.quit();
        }
    });
    ASSERT_TRUE(firstData.run());
    store.reset();

    // Nothing reports the end any more: watch the directory until the task has cleaned up.
    TestLoop cleaned;
    // Declared after `cleaned`, so it is destroyed first and cannot call a loop that is gone.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [this, &cleaned] {
        if (hiddenFiles().isEmpty()) {
            cleaned.quit();
        }
    });
    ticker.start(10);
    EXPECT_TRUE(cleaned.run());
    // The abandoned task must not put its model in place after the store has gone.
    EXPECT_FALSE(QFileInfo::exists(modelPath(WhisperModel::turbo)));
}

} // namespace
} // namespace quillvoce
