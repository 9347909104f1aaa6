#include "platform/linux/xdg/XdgFileOpener.h"

#include "RecordingPackageInstaller.h"
#include "ScopedEnvironmentVariable.h"
#include "TestDebianPackage.h"
#include "TestLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace quillvoce {
namespace {

using test::ScopedEnvironmentVariable;
using namespace std::chrono_literals;

class XdgFileOpenerTest : public testing::Test {
  protected:
    QString path(const QString& name) const { return QDir(directory.path()).filePath(name); }

    static bool writeExecutable(const QString& file, const QByteArray& text) {
        QFile script(file);
        return script.open(QIODevice::WriteOnly) && script.write(text) == text.size() &&
               script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner);
    }

    // Every answer the opener gave for one file, after the event loop ran until the first one.
    std::vector<bool> open(XdgFileOpener& opener, const QString& file) {
        std::vector<bool> answers;
        test::TestLoop loop;
        opener.open(QFile::encodeName(file).toStdString(), [&](bool opened) {
            answers.push_back(opened);
            loop.quit();
        });
        EXPECT_TRUE(loop.run());
        return answers;
    }

    QString recorded() const {
        QFile file(path(QStringLiteral("recorded")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).chopped(1) : QString();
    }

    QTemporaryDir directory;
    // A name with a space and a quote: the path reaches xdg-open as one argument, never through a shell.
    const QString package = path(QStringLiteral("Up dates 'new'/Quillvoce-2.0.deb"));
};

// Stand-ins for xdg-open, first in PATH, that record their argument and end as the real one does.
TEST_F(XdgFileOpenerTest, AnswersByHowXdgOpenEnds) {
    const QByteArray record =
        "printf '%s\\n' \"$@\" > '" + QFile::encodeName(path(QStringLiteral("recorded"))) + "'\n";
    const struct {
        const char* name;
        std::optional<QByteArray> script;
        bool opened;
    } rows[] = {
        {"the desktop's launcher started an application", "#!/bin/sh\n" + record + "exit 0\n", true},
        {"no application for the type", "#!/bin/sh\n" + record + "exit 3\n", false},
        {"the application failed", "#!/bin/sh\n" + record + "exit 4\n", false},
        {"the application runs in the foreground", "#!/bin/sh\n" + record + "exec /bin/sleep 30\n", true},
        {"xdg-open is not installed", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir bin;
        if (row.script) {
            ASSERT_TRUE(writeExecutable(QDir(bin.path()).filePath(QStringLiteral("xdg-open")), *row.script));
        }
        QFile::remove(path(QStringLiteral("recorded")));
        const ScopedEnvironmentVariable onlyStubs("PATH", bin.path().toStdString());
        XdgFileOpener opener(300ms);
        EXPECT_EQ(open(opener, package), std::vector<bool>{row.opened});
        EXPECT_EQ(recorded(), row.script ? package : QString());
    }
}

// The real xdg-open on a desktop without a launcher of its own finds the Debian package installer through
// the freedesktop MIME associations.
TEST_F(XdgFileOpenerTest, DebianPackageGoesToTheDesktopsPackageInstaller) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(package).path()));
    ASSERT_EQ(test::makeDebianPackage(QFileInfo(package).path(), QStringLiteral("Quillvoce-2.0.deb")),
              package);
    const test::RecordingPackageInstaller installer;
    ASSERT_TRUE(installer.ready());

    XdgFileOpener opener;
    EXPECT_EQ(open(opener, package), std::vector<bool>{true});
    EXPECT_EQ(installer.opened(), QStringList{package});
}

} // namespace
} // namespace quillvoce
