/*
 * Checks how the base directories for configuration, data and cache are derived from the
 * environment, and where the home directory comes from when HOME is unset. Each test sets up its
 * environment through scoped variable objects before it asks for a path, so those objects must
 * stay alive until the comparison is done. The last test checks that the settings path lies inside
 * the test tree.
 */
#include "app/files/XdgPaths.h"

#include "QtPrinters.h"
#include "ScopedEnvironmentVariable.h"
#include "TestEnvironment.h"
#include "app/settings/DefaultsDatabase.h"

#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace quillvoce {
namespace {

using test::ScopedEnvironmentVariable;

struct PlaceCase {
    const char* variable;
    std::function<QString()> place;
    const char* fallbackBelowHome;
};

TEST(XdgPathsTest, AbsoluteVariableWinsOtherwiseTheConventionalPlaceBelowHome) {
    const PlaceCase cases[] = {
        {"XDG_CONFIG_HOME", XdgPaths::configHome, "/.config"},
        {"XDG_DATA_HOME", XdgPaths::dataHome, "/.local/share"},
        {"XDG_CACHE_HOME", XdgPaths::cacheHome, "/.cache"},
    };
    // A fixed home makes the fallback predictable, and its non-ASCII letter also exercises the
    // conversion of environment bytes to QString.
    const ScopedEnvironmentVariable home("HOME", "/home/zoë");
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.variable);
        const QString fallback = QStringLiteral("/home/zoë") + QLatin1String(c.fallbackBelowHome);
        // An absolute value is used without its trailing slash. Unset, empty and relative values
        // all lead to the fallback, for example /home/zoë/.cache for XDG_CACHE_HOME.
        const std::pair<std::optional<std::string>, QString> values[] = {
            {"/srv/ünï/conf/", QStringLiteral("/srv/ünï/conf")},
            {std::nullopt, fallback},
            {"", fallback},
            {"relative/conf", fallback},
        };
        for (const auto& [value, expected] : values) {
            const ScopedEnvironmentVariable variable(c.variable, value);
            EXPECT_EQ(c.place(), expected) << value.value_or("(unset)");
        }
    }
}

TEST(XdgPathsTest, HomeFallsBackToTheUserDatabase) {
    const ScopedEnvironmentVariable home("HOME", std::nullopt);
    // Were this variable set to an absolute path, it would win and the second expectation would
    // not reach the fallback below home.
    const ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(XdgPaths::home(), QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_dir));
    EXPECT_EQ(XdgPaths::configHome(), XdgPaths::home() + QStringLiteral("/.config"));
}

// The tests' own safety net: the settings file the program would use lies in the private test tree.
TEST(XdgPathsTest, TestsNeverReachTheRealSettingsFile) {
    const QString root = QString::fromStdString(test::testEnvironment.root());
    // The added slash keeps a sibling directory whose name merely begins with the root's name from
    // matching.
    EXPECT_TRUE(DefaultsDatabase::standardFilePath().startsWith(root + QLatin1Char('/')));
    EXPECT_EQ(DefaultsDatabase::standardFilePath(), root + QStringLiteral("/config/Quillvoce/defaults.json"));
}

} // namespace
} // namespace quillvoce
