/*
 * Checks the Qt clipboard against other X clients, so that what it writes and reads has really
 * crossed the X server. Its own offers are read back with xclip, and offers of another client are
 * read through it. All tests use the desktop's one clipboard, so each first puts there what it
 * needs and counts changes from a baseline.
 */
#include "platform/linux/qt/QtClipboard.h"

#include "XClient.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// A type that cannot be read gives a marker instead of empty bytes, so a failed xclip never looks
// like an empty entry.
QByteArray readAs(const QString& type) {
    return test::runXClient(QStringLiteral("xclip"),
                            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                             type, QStringLiteral("-o")})
        .value_or(QByteArrayLiteral("(unreadable)"));
}

TEST(QtClipboard, OffersTextWithItsExtraTypesToOtherClients) {
    QtClipboard clipboard;
    ASSERT_TRUE(clipboard.writeText(
        "Grüße aus Köln", {{"x-kde-passwordManagerHint", "secret"}, {"org.nspasteboard.TransientType", ""}}));
    EXPECT_EQ(QString::fromUtf8(readAs(QStringLiteral("UTF8_STRING"))), QStringLiteral("Grüße aus Köln"));
    EXPECT_EQ(readAs(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    const QByteArray targets = readAs(QStringLiteral("TARGETS"));
    EXPECT_TRUE(targets.contains("org.nspasteboard.TransientType")) << targets.toStdString();
}

TEST(QtClipboard, ReadsEveryTypeAnotherClientOffersWithoutTheMetaTargets) {
    QtClipboard clipboard;
    const QByteArray html = QByteArrayLiteral("<p>Copied <b>elsewhere</b></p>");
    ASSERT_TRUE(test::offerFromAnotherClient(QStringLiteral("text/html"), html));
    const auto contents = clipboard.read(1 << 20);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(*contents, (ClipboardContents{{"text/html", html.toStdString()}}));

    // The cap refuses the whole read and does not shorten it: the HTML has 30 bytes, so a cap of
    // 29 gives nothing.
    EXPECT_EQ(clipboard.read(static_cast<std::size_t>(html.size()) - 1), std::nullopt) << "over the cap";
}

TEST(QtClipboard, CountsEachChangeOfOwnerOnce) {
    QtClipboard clipboard;
    const std::int64_t before = clipboard.changeCount();
    ASSERT_TRUE(clipboard.writeText("ours"));
    ASSERT_TRUE(test::eventually([&] { return clipboard.changeCount() == before + 1; }));
    ASSERT_TRUE(test::offerFromAnotherClient(QStringLiteral("text/plain"), QByteArrayLiteral("theirs")));
    ASSERT_TRUE(test::eventually([&] { return clipboard.changeCount() == before + 2; }));
    // Nothing more arrives for the same two changes.
    EXPECT_FALSE(test::eventually([&] { return clipboard.changeCount() != before + 2; }, 1));
}

TEST(QtClipboard, AnEmptyClipboardReadsAsNothingAndCanBeMadeEmpty) {
    QtClipboard clipboard;
    ASSERT_TRUE(clipboard.writeText("something"));
    ASSERT_TRUE(clipboard.write({}));
    const auto contents = clipboard.read(1 << 20);
    // Empty is a value without entries, unlike the missing value of a read over the cap.
    ASSERT_TRUE(contents.has_value());
    EXPECT_TRUE(contents->empty());
}

} // namespace
} // namespace quillvoce
