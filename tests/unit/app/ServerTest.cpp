/*
 * Checks where requests to the server go and how build numbers are read. The base address is the
 * built-in one unless the defaults hold a usable "serverURL", and it is looked up again on each
 * call. Paths are then joined to a base with one slash and percent-encoding. Build numbers are
 * parsed strictly, with 0 as the answer for text that is not a number in range.
 */
#include "app/control/Server.h"

#include "QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace quillvoce {
namespace {

class ServerTest : public testing::Test {
  protected:
    // Declared before `defaults`, which needs its path during construction and is destroyed before
    // the directory goes.
    QTemporaryDir directory;
    DefaultsDatabase defaults{directory.path() + QStringLiteral("/defaults.json")};
    const QString key = QStringLiteral("serverURL");
    const QUrl builtIn = QUrl(QString::fromLatin1(Server::builtInBase));
};

// Without a path, the built-in base can take joined paths directly. With nothing stored, `base`
// must return it unchanged.
TEST_F(ServerTest, BuiltInBaseIsAnHttpsAddressWithoutPath) {
    EXPECT_EQ(builtIn.scheme(), QStringLiteral("https"));
    EXPECT_FALSE(builtIn.host().isEmpty());
    EXPECT_TRUE(builtIn.path().isEmpty());
    EXPECT_EQ(Server::base(defaults), builtIn);
}

// Plain http, a port, a path and a host with non-ASCII letters are all accepted. The result equals
// the parsed text, so a trailing slash is kept here and dealt with when a path is joined.
TEST_F(ServerTest, UsableOverrideReplacesTheBuiltInBase) {
    const char* usable[] = {
        "https://mirror.example.org",
        "http://127.0.0.1:8443/quillvoce/",
        "https://bücher.example/",
    };
    for (const char* text : usable) {
        defaults.setValue(key, QString::fromUtf8(text));
        EXPECT_EQ(Server::base(defaults), QUrl(QString::fromUtf8(text))) << text;
    }
}

// The rows fail for different reasons: empty, no scheme, no host, a scheme other than http or
// https, a malformed host, or a JSON value that is not a string.
TEST_F(ServerTest, UnusableOverrideFallsBackToTheBuiltInBase) {
    const QJsonValue unusable[] = {
        QStringLiteral(""),
        QStringLiteral("not a url"),
        QStringLiteral("mirror.example.org"),
        QStringLiteral("https://"),
        QStringLiteral("file:///etc/passwd"),
        QStringLiteral("https://exa mple.org"),
        QStringLiteral("https://[::1"),
        42,
        true,
    };
    for (const QJsonValue& value : unusable) {
        defaults.setValue(key, value);
        EXPECT_EQ(Server::base(defaults), builtIn) << value.toVariant().toString().toStdString();
    }
}

// Also when another process (a command, an editor) changes the file meanwhile.
TEST_F(ServerTest, BaseIsReadAnewOnEveryCall) {
    EXPECT_EQ(Server::base(defaults), builtIn);
    defaults.setValue(key, QStringLiteral("https://mirror.example.org"));
    EXPECT_EQ(Server::base(defaults), QUrl(QStringLiteral("https://mirror.example.org")));
    // Stands for the other process: a separate object on the same file. A value remembered by
    // `defaults` or by `base` would fail the next two checks.
    DefaultsDatabase elsewhere(defaults.filePath());
    elsewhere.setValue(key, QStringLiteral("https://other.example.org"));
    EXPECT_EQ(Server::base(defaults), QUrl(QStringLiteral("https://other.example.org")));
    elsewhere.remove(key);
    EXPECT_EQ(Server::base(defaults), builtIn);
}

// Slashes at the seam are reduced to one whatever each side brings: "v2//" and "//api" meet as
// "v2/api". A path already in the base is kept.
TEST(ServerUrlTest, JoinsWithExactlyOneSlash) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"https://api.example", "api/app/latest", "https://api.example/api/app/latest"},
        {"https://api.example/", "api/app/latest", "https://api.example/api/app/latest"},
        {"https://api.example/", "/api/app/latest", "https://api.example/api/app/latest"},
        {"https://api.example/v2", "api/app/latest", "https://api.example/v2/api/app/latest"},
        {"https://api.example/v2//", "//api/app/latest", "https://api.example/v2/api/app/latest"},
        {"http://127.0.0.1:8443", "downloads/Quillvoce 1.2.pkg",
         "http://127.0.0.1:8443/downloads/Quillvoce%201.2.pkg"},
        {"https://api.example", "downloads/naïve?#.pkg",
         "https://api.example/downloads/na%C3%AFve%3F%23.pkg"},
    };
    // The fully encoded form shows what is sent: a blank becomes %20 and ï becomes %C3%AF. The ?
    // and # of a file name become %3F and %23, so they do not start a query or a fragment.
    for (const auto& [base, path, expected] : cases) {
        EXPECT_EQ(
            Server::url(QUrl(QString::fromUtf8(base)), QString::fromUtf8(path)).toString(QUrl::FullyEncoded),
            QString::fromUtf8(expected))
            << base << " + " << path;
    }
}

// The whole text must be one number: a blank, a second sign or a dot gives 0, and so does a value
// one beyond either limit of 64 bits.
TEST(ServerBuildTest, ParsesOnlyASignedRunOfAsciiDigitsWithinRange) {
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    // The last row holds a zero byte between 4 and 2. Its literal is split because "\02" would be
    // read as a single octal escape, and its length of 3 is given because a view made from the
    // pointer alone would end at the zero byte.
    const std::pair<std::string_view, std::int64_t> cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-3", -3},
        {"007", 7},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"1.2.3", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"+-1", 0},
        {" 1", 0},
        {"1 ", 0},
        {"0x1A", 0},
        {"١٢", 0},
        {std::string_view("4\0"
                          "2",
                          3),
         0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Server::parseBuild(text), expected) << "\"" << text << "\"";
    }
}

TEST(ServerBuildTest, VersionValuesComeFromTheBuild) {
    EXPECT_EQ(Server::appVersion(), QStringLiteral(QUILLVOCE_PROJECT_VERSION));
    // Zero is what unreadable text parses to, so a build number has to be above it to be told
    // apart.
    EXPECT_GT(Server::appBuild(), 0) << "the build stamps a positive build number";
}

} // namespace
} // namespace quillvoce
