#include "ui/OverlayPanel.h"

#include "ui/SymbolImageProvider.h"

#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegion>

// The QML module's registration, generated into this library; calling it links the module in.
void qml_register_types_Quillvoce_Ui();

namespace quillvoce {

namespace {

// The card's frame inside the window, as OverlayView.qml draws it.
constexpr double outerMargin = 6;
constexpr double cornerRadius = 16;

QString kindName(OverlayModel::Phase::Kind kind) {
    using Kind = OverlayModel::Phase::Kind;
    switch (kind) {
    case Kind::success:
        return QStringLiteral("success");
    case Kind::message:
        return QStringLiteral("message");
    case Kind::recovery:
        return QStringLiteral("recovery");
    case Kind::recording:
        return QStringLiteral("recording");
    case Kind::transcribing:
        return QStringLiteral("transcribing");
    }
    return {};
}

} // namespace

OverlayPanel::OverlayPanel(OverlayModel& model) {
    static const bool registered = [] {
        qml_register_types_Quillvoce_Ui();
        return true;
    }();
    Q_UNUSED(registered);

    // A tool window that stays on top and takes no focus, shown without being activated: on X11 the
    // window manager is told so through the window type, the "above" state, an input hint of false and
    // a user time of 0.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setProperty("_q_showWithoutActivating", true);
    setTitle(QStringLiteral("Quillvoce"));
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    resize(220, 60);

    engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine()->addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    setResizeMode(QQuickView::SizeRootObjectToView);
    setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}});
    setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillvoce/Ui/OverlayView.qml")));
    if (rootObject() == nullptr) {
        qFatal("The overlay card could not be loaded: %s", qPrintable(errors().value(0).toString()));
    }
}

void OverlayPanel::setPhase(const OverlayModel::Phase& phase) {
    QQuickItem* view = rootObject();
    view->setProperty("phase", kindName(phase.kind()));
    view->setProperty("text", phase.text());
    view->setProperty("isError", phase.isError());
}

double OverlayPanel::contentHeight(double width) {
    QQuickItem* view = rootObject();
    view->setWidth(width);
    return view->implicitHeight();
}

void OverlayPanel::setTranslucent(bool translucent) {
    translucent_ = translucent;
    rootObject()->setProperty("translucent", translucent);
    applyShape();
}

void OverlayPanel::setShown(bool shown) {
    rootObject()->setProperty("shown", shown);
}

void OverlayPanel::resizeEvent(QResizeEvent* event) {
    QQuickView::resizeEvent(event);
    applyShape();
}

void OverlayPanel::applyShape() {
    if (translucent_) {
        setMask({});
        return;
    }
    QPainterPath card;
    card.addRoundedRect(
        QRectF(outerMargin, outerMargin, width() - 2 * outerMargin, height() - 2 * outerMargin), cornerRadius,
        cornerRadius);
    setMask(QRegion(card.toFillPolygon().toPolygon()));
}

} // namespace quillvoce
