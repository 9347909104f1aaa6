#pragma once

#include "app/settings/DefaultsDatabase.h"

#include <QString>
#include <QStringView>
#include <QUrl>
#include <cstdint>
#include <string_view>

// Where the product's web service is, and which version of the program is running.
namespace quillvoce::Server {

inline constexpr const char* builtInBase = "https://api.quillvoce.app";

// "serverURL" from the standard defaults, read anew on every call, when it holds a valid absolute URL
// with a scheme and a host; otherwise the built-in address.
QUrl base();
QUrl base(const DefaultsDatabase& defaults);

// `path` (for example "api/app/latest") appended to the base's path with exactly one slash between.
QUrl url(QStringView path);
QUrl url(const QUrl& base, QStringView path);

// The version text stamped in at build time; "0" when the build left it empty.
QString appVersion();
// The build number stamped in at build time, parsed by parseBuild.
std::int64_t appBuild();

// An optional "+" or "-", then one or more ASCII digits and nothing else, within the signed 64-bit
// range; anything else gives 0.
std::int64_t parseBuild(std::string_view text);

} // namespace quillvoce::Server
