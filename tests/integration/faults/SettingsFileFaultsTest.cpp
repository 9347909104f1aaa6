#include "QtPrinters.h"
#include "SmallDisk.h"
#include "app/settings/DefaultsDatabase.h"
#include "app/settings/PreferencesStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

QStringList warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) {
        warnings << message;
    }
}

QJsonObject fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The preferences on the real settings file, whose folder is a file system of the test's own, so that it
// can be made read-only (root, as CI runs, writes through permissions) or taken away while they are used.
class SettingsFileFaults : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(disk.isMounted()) << "cannot mount a tmpfs (these tests run as root in CI)";
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"whisperSelectedModel": "base", "writingStyle": "casual", "onboardingDone": true})");
        file.close();
        warnings.clear();
        previousHandler = qInstallMessageHandler(keepWarnings);
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    test::SmallDisk disk{QStringLiteral("config"), QStringLiteral("1m")};
    QString folder = disk.path() + QStringLiteral("/Quillvoce");
    QString path = folder + QStringLiteral("/defaults.json");
    QtMessageHandler previousHandler = nullptr;
};

// A change the file cannot take is said on stderr, holds in memory, and leaves the file as it was; once
// the file can be written again the next change lands beside everything it held.
TEST_F(SettingsFileFaults, AReadOnlyFileKeepsWhatItHeldAndTheChangeHoldsInMemory) {
    DefaultsDatabase defaults(path);
    PreferencesStore preferences(defaults);
    const QJsonObject before = fileContents(path);

    ASSERT_TRUE(disk.makeReadOnly(true));
    preferences.setRecognitionLanguage(RecognitionLanguage::german);
    EXPECT_EQ(preferences.recognitionLanguage(), RecognitionLanguage::german);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(
        warnings.first(),
        QStringLiteral("Quillvoce: could not save the settings file %1 - Read-only file system").arg(path));
    EXPECT_EQ(fileContents(path), before);
    EXPECT_EQ(preferences.style(), WritingStyle::casual);

    ASSERT_TRUE(disk.makeReadOnly(false));
    preferences.setFnMode(FnMode::toggle);
    QJsonObject after = before;
    after.insert(QStringLiteral("fnMode"), QStringLiteral("toggle"));
    EXPECT_EQ(fileContents(path), after);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_EQ(preferences.recognitionLanguage(), RecognitionLanguage::german);
}

// The folder taken away (a clean-up tool, a user resetting the settings): the next change makes it again
// and is saved; the values in memory hold.
TEST_F(SettingsFileFaults, AVanishedFolderIsMadeAgainForTheNextChange) {
    DefaultsDatabase defaults(path);
    PreferencesStore preferences(defaults);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_FALSE(QFile::exists(path));

    preferences.setStyle(WritingStyle::veryCasual);
    EXPECT_EQ(preferences.style(), WritingStyle::veryCasual);
    EXPECT_TRUE(preferences.onboardingDone());
    EXPECT_EQ(fileContents(path).value(QStringLiteral("writingStyle")), QStringLiteral("veryCasual"));
    EXPECT_EQ(warnings, QStringList());
}

} // namespace
} // namespace quillvoce
