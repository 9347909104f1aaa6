/*
 * Checks how XdgAutostart writes, reads, repairs and removes the desktop entry that starts the
 * program at login. The tests work on a real file at entryPath(), under XDG_CONFIG_HOME, so they
 * share it, and those that write it remove it again for the next. Where a test needs a state that
 * the class would not produce, it edits the file or its folder directly and then asks the class
 * again.
 */
#include "platform/linux/xdg/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace quillvoce::xdg {
namespace {

QByteArray entryText() {
    QFile entry(QString::fromStdString(XdgAutostart::entryPath()));
    // A missing or unreadable entry gives empty text, so the checks on its content fail rather
    // than the reading.
    return entry.open(QIODevice::ReadOnly) ? entry.readAll() : QByteArray();
}

TEST(XdgAutostart, EnablingWritesAnEntryThatRunsTheProgramAndDisablingRemovesIt) {
    XdgAutostart item("/opt/Quillvoce Builds/bin/quillvoce");
    ASSERT_TRUE(item.disable() == std::nullopt);
    EXPECT_FALSE(item.isEnabled());

    EXPECT_EQ(item.enable(), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(QFileInfo(QString::fromStdString(XdgAutostart::entryPath())).absolutePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart"));
    const QByteArray text = entryText();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName=Quillvoce\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nExec=\"/opt/Quillvoce Builds/bin/quillvoce\"\n")) << text.constData();

    EXPECT_EQ(item.disable(), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(XdgAutostart::entryPath())));
}

TEST(XdgAutostart, EntrySwitchedOffByTheDesktopCountsAsDisabledUntilEnabledAgain) {
    // The third switch has spaces around its equals sign, which the reader of the entry has to
    // accept.
    const char* switches[] = {"Hidden=true", "X-GNOME-Autostart-enabled=false",
                              "X-MATE-Autostart-enabled = false"};
    for (const char* offSwitch : switches) {
        SCOPED_TRACE(offSwitch);
        XdgAutostart item("/usr/bin/quillvoce");
        ASSERT_EQ(item.enable(), std::nullopt);
        QFile entry(QString::fromStdString(XdgAutostart::entryPath()));
        ASSERT_TRUE(entry.open(QIODevice::Append));
        // The delay line stands for settings that others put in the entry: enabling again must
        // drop the switch and keep this line.
        entry.write(QByteArray(offSwitch) + "\nX-GNOME-Autostart-Delay=10\n");
        entry.close();
        EXPECT_FALSE(item.isEnabled());

        EXPECT_EQ(item.enable(), std::nullopt);
        EXPECT_TRUE(item.isEnabled());
        const QByteArray text = entryText();
        EXPECT_FALSE(text.contains(offSwitch)) << text.constData();
        EXPECT_TRUE(text.contains("\nX-GNOME-Autostart-Delay=10\n")) << "the rest of the entry stays";
        EXPECT_TRUE(text.contains("\nExec=/usr/bin/quillvoce\n")) << text.constData();
        EXPECT_EQ(item.disable(), std::nullopt);
    }
    // Switched on, the desktops' keys say so.
    XdgAutostart item("/usr/bin/quillvoce");
    ASSERT_EQ(item.enable(), std::nullopt);
    QFile entry(QString::fromStdString(XdgAutostart::entryPath()));
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("X-MATE-Autostart-enabled=true\n");
    entry.close();
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(item.disable(), std::nullopt);
}

TEST(XdgAutostart, FolderThatCannotBeWrittenGivesAnErrorAndChangesNothing) {
    const QString folder = QFileInfo(QString::fromStdString(XdgAutostart::entryPath())).absolutePath();
    // The folder has to go first, since a file cannot take the name of an existing folder.
    QDir(folder).removeRecursively();
    // A file where the folder belongs: no permissions can make it writable, not even root's.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostart item("/usr/bin/quillvoce");
    const std::optional<std::string> error = item.enable();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "The login item " + XdgAutostart::entryPath() +
                          " could not be saved: its folder cannot be created.");
    EXPECT_FALSE(item.isEnabled());
    // Without this the autostart folder could not be created again in this configuration
    // directory.
    ASSERT_TRUE(QFile::remove(folder));
}

TEST(XdgAutostart, ExecArgumentQuotesAndEscapesAsDesktopEntriesRequire) {
    // Two rules stack: inside quotes a dollar sign or a quote gets a backslash, and the entry's
    // string format doubles that backslash, so $x is written as \\$x. A percent sign is doubled
    // because a single one starts a field code, and needs no quotes.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/quillvoce", "/usr/bin/quillvoce"},
        {"/home/a b/quillvoce", "\"/home/a b/quillvoce\""},
        {"/home/$x/quillvoce", "\"/home/\\\\$x/quillvoce\""},
        {"/home/100%/quillvoce", "/home/100%%/quillvoce"},
        {"/home/a\"b/quillvoce", "\"/home/a\\\\\"b/quillvoce\""},
    };
    for (const auto& [program, expected] : cases) {
        EXPECT_EQ(XdgAutostart::execArgument(program), expected) << program;
    }
}

} // namespace
} // namespace quillvoce::xdg
