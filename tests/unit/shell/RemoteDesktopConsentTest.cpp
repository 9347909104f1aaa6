#include "ScopedEnvironmentVariable.h"
#include "shell/DesktopBackends.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The portal's restore token: none at first; once kept, in Quillvoce's data folder, readable by the user
// only, and read back by the next run; a newer token replaces it whole.
TEST(RemoteDesktopConsent, IsKeptPrivatelyInTheDataFolderAndReadByTheNextRun) {
    const QTemporaryDir home;
    const test::ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", home.path().toStdString());
    const auto first = rememberedRemoteDesktopConsent();
    EXPECT_EQ(first.restoreToken, "");
    first.keep("token-1");
    const QString path = home.filePath(QStringLiteral("Quillvoce/remote-desktop-token"));
    EXPECT_EQ(QFile(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(rememberedRemoteDesktopConsent().restoreToken, "token-1");
    first.keep("token-22");
    EXPECT_EQ(rememberedRemoteDesktopConsent().restoreToken, "token-22");
}

} // namespace
} // namespace quillvoce
