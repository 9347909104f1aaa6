#pragma once

#include "app/runtime/Error.h"

#include <QVariantMap>
#include <optional>

class QQuickView;

namespace quillvoce {

// The windows drawn by the QML module Quillvoce.Ui.
enum class QuillvoceView { overlayCard = 1, settingsWindow };

// Loads `which` into `view`, its root given `properties`, with the module's symbols at hand. When the QML
// cannot be loaded (a Qt module it imports is not installed on this system) the view stays empty, and the
// error's sentence says which window is missing and Qt's reason. Main thread only.
std::optional<Error> loadQuillvoceView(QQuickView& view, QuillvoceView which, const QVariantMap& properties);

} // namespace quillvoce
