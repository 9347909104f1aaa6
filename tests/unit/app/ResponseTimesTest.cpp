/*
 * Checks the list of response times kept per speech model: what is accepted from the file, which
 * clip lengths count, and how many times are kept. Times enter through `record`, go to the
 * defaults database, and are read back by a second ResponseTimes on the same file.
 */
#include "app/dictation/ResponseTimes.h"

#include "QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

class ResponseTimesTest : public testing::Test {
  protected:
    QString path() const { return directory.path() + QStringLiteral("/defaults.json"); }

    QTemporaryDir directory;
};

// One bad element or a wrong outer type discards the whole map, whereas an empty list for a model
// is valid and stays.
TEST_F(ResponseTimesTest, LoadsOnlyAMapOfNumberLists) {
    const struct {
        QByteArray stored;
        QMap<QString, QList<double>> expected;
    } cases[] = {
        {R"({"base": [1.5, 2], "small": []})",
         {{QStringLiteral("base"), {1.5, 2.0}}, {QStringLiteral("small"), {}}}},
        {R"("1.5")", {}},
        {R"({"base": ["1.5"]})", {}},
        {R"([1.5])", {}},
    };
    for (const auto& c : cases) {
        DefaultsDatabase defaults(path());
        // QJsonDocument is used for documents with an array or object on top, and one row is a
        // bare string. Each value is therefore wrapped in an array and taken out again: "1.5"
        // becomes ["1.5"], whose first element is the string.
        defaults.setValue(ResponseTimes::key, QJsonDocument::fromJson("[" + c.stored + "]").array().first());
        EXPECT_EQ(ResponseTimes(defaults).times(), c.expected) << c.stored.toStdString();
    }
    // A file of its own, because the first one still holds the last row's value.
    DefaultsDatabase empty(directory.path() + QStringLiteral("/empty.json"));
    EXPECT_TRUE(ResponseTimes(empty).times().isEmpty());
}

TEST_F(ResponseTimesTest, ShortClipsLastTwoToFourSecondsBothIncluded) {
    const std::pair<double, bool> cases[] = {
        {1.999, false}, {2.0, true}, {3.0, true}, {4.0, true}, {4.001, false}};
    for (const auto& [seconds, counts] : cases) {
        EXPECT_EQ(ResponseTimes::isShortClip(seconds), counts) << seconds;
    }
}

// Records 0.25 to 5.25 in 21 steps; the first must fall out, and each record must signal once.
TEST_F(ResponseTimesTest, KeepsTheLastTwentyPerModelAndWritesThemBack) {
    DefaultsDatabase defaults(path());
    ResponseTimes times(defaults);
    int changes = 0;
    QObject::connect(&times, &ResponseTimes::changed, [&] { ++changes; });
    QList<double> expected;
    for (int i = 1; i <= 21; ++i) {
        times.record(WhisperModel::small, i * 0.25);
        expected.append(i * 0.25);
    }
    expected.removeFirst();
    EXPECT_EQ(changes, 21);
    EXPECT_EQ(times.times().value(QStringLiteral("small")), expected);
    // The entries 2 to 21 remain, so the mean is (2 + 21) / 2 * 0.25 = 2.875. The fallback of -1
    // makes a missing average fail here.
    EXPECT_DOUBLE_EQ(times.average(WhisperModel::small).value_or(-1), (2 + 21) * 0.25 / 2);
    // A model without times has no average, which is different from an average of zero.
    EXPECT_EQ(times.average(WhisperModel::base), std::nullopt);

    DefaultsDatabase reread(path());
    EXPECT_EQ(ResponseTimes(reread).times(), times.times());
}

} // namespace
} // namespace quillvoce
