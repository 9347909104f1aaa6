#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

// Between Qt's texts and the UTF-8 strings of the core.
namespace quillvoce::Utf8 {

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::vector<std::string> toStdStrings(const QStringList& list) {
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& entry : list) {
        result.push_back(entry.toStdString());
    }
    return result;
}

} // namespace quillvoce::Utf8
