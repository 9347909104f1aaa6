#include "ui/QuillvoceView.h"

#include "ui/SymbolImageProvider.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

// The QML module's registration, generated into this library; calling it links the module in.
void qml_register_types_Quillvoce_Ui();

namespace quillvoce {

std::optional<Error> loadQuillvoceView(QQuickView& view, QuillvoceView which, const QVariantMap& properties) {
    static const bool registered = [] {
        qml_register_types_Quillvoce_Ui();
        return true;
    }();
    Q_UNUSED(registered);

    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.engine()->addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties(properties);
    const bool card = which == QuillvoceView::overlayCard;
    view.setSource(card ? QUrl(QStringLiteral("qrc:/qt/qml/Quillvoce/Ui/OverlayView.qml"))
                        : QUrl(QStringLiteral("qrc:/qt/qml/Quillvoce/Ui/SetupView.qml")));
    if (view.rootObject() != nullptr) {
        return std::nullopt;
    }
    // Qt's first error names the file and what it lacks, e.g. `module "QtQuick.Window" is not installed`.
    const QString reason = view.errors().value(0).toString();
    return Error(
        ErrorDomain::userInterface, static_cast<int>(which),
        (card ? QStringLiteral("Quillvoce cannot show its floating card, so dictations go on without it: %1. "
                               "Reinstalling Quillvoce brings back the parts of Qt it needs.")
              : QStringLiteral("Quillvoce cannot show its settings window: %1. Reinstalling Quillvoce "
                               "brings back the parts of Qt it needs."))
            .arg(reason));
}

} // namespace quillvoce
