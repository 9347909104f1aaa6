#include "platform/linux/x11/XcbClipboard.h"

#include "DesktopApps.h"
#include "ScopedEnvironmentVariable.h"
#include "platform/linux/x11/XcbConnection.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillvoce {
namespace {

using test::clipboardAs;

TEST(XcbClipboard, OffersEveryTypeToOtherClientsAndKnowsWhoAsked) {
    x11::XcbClipboard clipboard;
    ASSERT_TRUE(clipboard.writeText(
        "Grüße aus Köln", {{"x-kde-passwordManagerHint", "secret"}, {"org.nspasteboard.TransientType", ""}}));
    EXPECT_EQ(clipboard.readersSinceWrite(), std::vector<std::int32_t>{}) << "nobody has read it yet";
    EXPECT_EQ(QString::fromUtf8(clipboardAs(QStringLiteral("UTF8_STRING")).value_or("-")),
              QStringLiteral("Grüße aus Köln"));
    EXPECT_EQ(clipboardAs(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
    EXPECT_EQ(clipboardAs(QStringLiteral("org.nspasteboard.TransientType")), QByteArray());
    const QByteArray targets = clipboardAs(QStringLiteral("TARGETS")).value_or("-");
    for (const char* type :
         {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "org.nspasteboard.TransientType"}) {
        EXPECT_TRUE(targets.contains(type)) << type << " in " << targets.toStdString();
    }
    // xclip asked three times for content (the list of types does not count).
    const auto readers = clipboard.readersSinceWrite();
    ASSERT_TRUE(readers.has_value());
    EXPECT_EQ(readers->size(), 3u);
    EXPECT_EQ(std::find(readers->begin(), readers->end(), static_cast<std::int32_t>(::getpid())),
              readers->end())
        << "xclip's processes, not ours";
}

TEST(XcbClipboard, ReadsEveryTypeOfAnotherOwnerWithoutTheMetaTargets) {
    x11::XcbClipboard clipboard;
    // Another client of the X server offers two types.
    x11::XcbClipboard other;
    const ClipboardContents offered{{"text/html", "<p>Copied <b>elsewhere</b></p>"},
                                    {"image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)}};
    ASSERT_TRUE(other.write(offered));
    EXPECT_EQ(clipboard.read(1 << 20), offered);
    EXPECT_EQ(clipboard.read(offered[0].bytes.size() + offered[1].bytes.size() - 1), std::nullopt)
        << "over the cap";

    ASSERT_TRUE(other.write({}));
    EXPECT_EQ(clipboard.read(1 << 20), ClipboardContents{}) << "an empty clipboard";
}

TEST(XcbClipboard, CountsEachChangeOfOwnerByTheTimeItIsAsked) {
    x11::XcbClipboard clipboard;
    const std::int64_t before = clipboard.changeCount();
    ASSERT_TRUE(clipboard.writeText("ours"));
    EXPECT_EQ(clipboard.changeCount(), before + 1);
    // The offer returns once the other client owns the clipboard.
    ASSERT_TRUE(test::offerFromAnotherClient(QStringLiteral("text/plain"), QByteArrayLiteral("theirs")));
    EXPECT_EQ(clipboard.changeCount(), before + 2);
    EXPECT_EQ(clipboard.changeCount(), before + 2);
}

TEST(XcbClipboard, GivesUpOnAnOwnerThatDoesNotAnswer) {
    x11::XcbClipboard clipboard;
    QProcess owner;
    owner.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                 QStringLiteral("text/plain"), QStringLiteral("-i"), QStringLiteral("-quiet")});
    ASSERT_TRUE(owner.waitForStarted());
    owner.write("stuck");
    owner.closeWriteChannel();
    ASSERT_TRUE(test::eventually([&] {
        return clipboard.read(1 << 10) == ClipboardContents{{"text/plain", "stuck"}};
    }));
    ::kill(static_cast<pid_t>(owner.processId()), SIGSTOP);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(clipboard.read(1 << 10), std::nullopt);
    EXPECT_LT(elapsed.elapsed(), 3000);
    ::kill(static_cast<pid_t>(owner.processId()), SIGCONT);
    owner.kill();
    owner.waitForFinished();
}

// Quitting while Quillvoce owns the clipboard (the user's own contents, put back after a paste) must not
// lose it: a clipboard manager is asked to keep a copy first.
TEST(XcbClipboard, WhatItStillOffersOutlivesItWhereAClipboardManagerRuns) {
    const QTemporaryDir home;
    const test::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (home.path() + "/config").toStdString());
    const test::ScopedEnvironmentVariable cache("XDG_CACHE_HOME", (home.path() + "/cache").toStdString());
    const test::LaunchedApp manager(QStringLiteral("xfce4-clipman"), {});
    const auto x = x11::XcbConnection::open();
    ASSERT_TRUE(x);
    const xcb_atom_t managerSelection = x->atom("CLIPBOARD_MANAGER");
    ASSERT_TRUE(test::eventually([&] {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            x->get(), xcb_get_selection_owner(x->get(), managerSelection), nullptr);
        const bool running = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return running;
    })) << "the clipboard manager started";

    // The page is larger than one X request, so it goes out in chunks.
    const ClipboardContents users{{"UTF8_STRING", "Grüße aus Köln"},
                                  {"text/html", "<p>" + std::string(3 << 20, 'x') + "</p>"},
                                  {"application/x-spreadsheet-cells", std::string("A1\0B2\0", 6)}};
    QElapsedTimer quitting;
    {
        x11::XcbClipboard clipboard;
        ASSERT_TRUE(clipboard.write(users));
        quitting.start();
    }
    // This manager copies every type and then says nothing: quitting does not wait out its patience.
    EXPECT_LT(quitting.elapsed(), 4000);
    for (const ClipboardEntry& entry : users) {
        EXPECT_EQ(clipboardAs(QString::fromStdString(entry.type)), QByteArray::fromStdString(entry.bytes))
            << entry.type;
    }
}

} // namespace
} // namespace quillvoce
