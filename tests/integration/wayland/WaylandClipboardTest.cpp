#include "SwaySession.h"
#include "platform/linux/wayland/DataControlDevice.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

using wayland::DataControlDevice;
using Selection = DataControlDevice::Selection;

// A program's clipboard through its own connection to the compositor.
std::shared_ptr<DataControlDevice> deviceOfAProgram() {
    return DataControlDevice::create(wayland::WaylandConnection::open());
}

std::optional<QByteArray> pasted(const QStringList& arguments) {
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), QStringList{QStringLiteral("--no-newline")} + arguments);
    if (!paste.waitForFinished(10000) || paste.exitCode() != 0) {
        return std::nullopt;
    }
    return paste.readAllStandardOutput();
}

const ClipboardContents severalTypes{{"text/plain;charset=utf-8", "Grüße"},
                                     {"text/html", "<b>Grüße</b>"},
                                     {"image/png", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11)}};

TEST(WaylandClipboard, AnotherProgramsSelectionOfSeveralTypesIsReadAndPutBackByteForByte) {
    const test::SwaySession sway;
    ASSERT_TRUE(sway.ready());
    const auto user = deviceOfAProgram();
    const auto ours = deviceOfAProgram();
    ASSERT_TRUE(user && ours);
    for (const Selection selection : {Selection::clipboard, Selection::primary}) {
        SCOPED_TRACE(selection == Selection::primary ? "primary" : "clipboard");
        ASSERT_TRUE(ours->hasPrimary());
        const std::int64_t before = ours->changeCount(selection);
        ASSERT_TRUE(user->write(selection, severalTypes));
        // Another program's write is a change, seen once the compositor says so.
        ASSERT_TRUE(test::eventually([&] { return ours->changeCount(selection) != before; }));
        EXPECT_EQ(ours->read(selection, 1 << 20), severalTypes);
        // More than the cap is not a whole copy.
        EXPECT_EQ(ours->read(selection, 10), std::nullopt);

        // Ours now; our own write counts at once and its echo from the compositor does not count again.
        ASSERT_TRUE(ours->write(selection, {{"text/plain;charset=utf-8", "Hello."}}));
        const std::int64_t afterOurWrite = ours->changeCount(selection);
        EXPECT_TRUE(test::eventually([&] {
            return user->read(selection, 1 << 20) ==
                   ClipboardContents{{"text/plain;charset=utf-8", "Hello."}};
        }));
        EXPECT_EQ(ours->changeCount(selection), afterOurWrite);
        // Each request for the bytes is a reader nobody names.
        EXPECT_EQ(ours->readersSinceWrite(selection), std::vector<std::int32_t>{0});

        // The user's types go back as they were, for any program to read.
        ASSERT_TRUE(ours->write(selection, severalTypes));
        const QStringList which =
            selection == Selection::primary ? QStringList{QStringLiteral("--primary")} : QStringList{};
        EXPECT_EQ(pasted(which + QStringList{QStringLiteral("--type"), QStringLiteral("image/png")}),
                  QByteArray::fromStdString(severalTypes[2].bytes));
        EXPECT_EQ(pasted(which + QStringList{QStringLiteral("--type"), QStringLiteral("text/html")}),
                  QByteArray("<b>Grüße</b>"));

        // An empty write leaves the selection without an owner, and is no change by somebody else.
        ASSERT_TRUE(ours->write(selection, {}));
        const std::int64_t emptied = ours->changeCount(selection);
        EXPECT_TRUE(test::eventually([&] { return user->read(selection, 1 << 20) == ClipboardContents{}; }));
        EXPECT_EQ(ours->changeCount(selection), emptied);
    }
}

TEST(WaylandClipboard, AnOwnerThatNeverAnswersIsGivenUpAtTheDeadline) {
    const test::SwaySession sway;
    ASSERT_TRUE(sway.ready());
    // wl-copy serves its selection from a process that is then stopped: it takes requests and sends nothing.
    QProcess copy;
    copy.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), QStringLiteral("stuck")});
    const auto ours = deviceOfAProgram();
    ASSERT_TRUE(ours);
    ASSERT_TRUE(test::eventually([&] {
        return ours->read(Selection::clipboard, 1 << 20).has_value() &&
               !ours->read(Selection::clipboard, 1 << 20)->empty();
    }));
    ::kill(static_cast<pid_t>(copy.processId()), SIGSTOP);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ours->read(Selection::clipboard, 1 << 20), std::nullopt);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Each type is waited for a second at most, the whole read five.
    EXPECT_GE(waited, 0.9);
    EXPECT_LE(waited, 6.5);
    ::kill(static_cast<pid_t>(copy.processId()), SIGCONT);
    copy.kill();
    copy.waitForFinished();
}

} // namespace
} // namespace quillvoce
