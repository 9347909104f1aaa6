#pragma once

#include <QRectF>
#include <QString>
#include <optional>

namespace quillvoce {

// The application and window that had the keyboard focus when a dictation started.
struct InsertionTarget {
    qint32 pid = 0;
    QString appName;
    std::optional<QString> bundleIdentifier;
    // In the window system's coordinates; absent when the window's geometry could not be read.
    std::optional<QRectF> windowFrame;
};

} // namespace quillvoce
