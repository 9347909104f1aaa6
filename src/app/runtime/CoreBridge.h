#pragma once

#include "core/RawValue.h"
#include "core/WritingStyle.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Between Qt's values and the core's: texts (UTF-8 in the core), the raw values of its enumerations, and
// its writing styles applied to Qt text.
namespace quillvoce::CoreBridge {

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

// The raw value of one of the core's text-valued enumerations, and back (exact match only).
template <class E> QString rawText(E value) {
    return toQString(rawValue(value));
}
template <class E> std::optional<E> fromRawText(const QString& text) {
    return fromRawValue<E>(text.toStdString());
}

// The writing style applied to Qt text, keeping the dictionary's spellings.
inline QString styled(WritingStyle style, const QString& text, const QStringList& words) {
    return toQString(apply(style, text.toStdString(), toStdStrings(words)));
}

} // namespace quillvoce::CoreBridge
