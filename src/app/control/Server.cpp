/*
 * Builds the web service's addresses and reads the build's version stamps. base() prefers the
 * address stored in the defaults and falls back to the built-in one, url() joins a path onto it,
 * and parseBuild() turns the build number's text into an integer, with 0 for malformed text.
 */
#include "app/control/Server.h"

#include "BuildInfo.h"

#include <charconv>

namespace quillvoce::Server {

namespace {

const QString serverUrlKey = QStringLiteral("serverURL");

// Relative text such as api/latest can be a valid URL without a scheme or host, so both are asked
// for.
bool isUsable(const QUrl& url) {
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

} // namespace

QUrl base() {
    return base(DefaultsDatabase::standard());
}

QUrl base(const DefaultsDatabase& defaults) {
    if (const std::optional<QString> text = defaults.stringForKey(serverUrlKey)) {
        const QUrl override(*text, QUrl::StrictMode);
        if (isUsable(override)) {
            return override;
        }
    }
    return QUrl(QLatin1String(builtInBase));
}

QUrl url(QStringView path) {
    return url(base(), path);
}

QUrl url(const QUrl& base, QStringView path) {
    QString joined = base.path(QUrl::FullyDecoded);
    // Slashes are stripped on both sides of the joint: a base path of /v1/ and a path of /api/app
    // give /v1/api/app.
    while (joined.endsWith(QLatin1Char('/'))) {
        joined.chop(1);
    }
    while (path.startsWith(QLatin1Char('/'))) {
        path = path.sliced(1);
    }
    joined += QLatin1Char('/');
    joined += path;
    QUrl result = base;
    // DecodedMode takes a percent sign as literal text, so a%20b in the path ends up encoded as
    // a%2520b.
    result.setPath(joined, QUrl::DecodedMode);
    return result;
}

QString appVersion() {
    const QString version = QString::fromUtf8(BuildInfo::version);
    return version.isEmpty() ? QStringLiteral("0") : version;
}

std::int64_t appBuild() {
    return parseBuild(BuildInfo::buildNumber);
}

std::int64_t parseBuild(std::string_view text) {
    // from_chars takes a "-" but no "+"; the digits check keeps out everything else it would accept.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    // Only a plus is dropped: +42 is read as 42, while -7 keeps its sign for from_chars.
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Digits beyond the 64-bit range fail here with an error code and so give 0.
    if (error != std::errc() || end != number.data() + number.size()) {
        return 0;
    }
    return value;
}

} // namespace quillvoce::Server
