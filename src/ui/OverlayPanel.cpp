#include "ui/OverlayPanel.h"

#include "ui/QuillvoceView.h"

#include <QPainterPath>
#include <QQuickItem>
#include <QRegion>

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

Result<std::unique_ptr<OverlayPanel>> OverlayPanel::load(OverlayModel& model) {
    std::unique_ptr<OverlayPanel> panel(new OverlayPanel);
    // A tool window that stays on top and takes no focus, shown without being activated: on X11 the
    // window manager is told so through the window type, the "above" state, an input hint of false and
    // a user time of 0.
    panel->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                    Qt::WindowDoesNotAcceptFocus);
    panel->setProperty("_q_showWithoutActivating", true);
    panel->setTitle(QStringLiteral("Quillvoce"));
    QSurfaceFormat surface = panel->format();
    surface.setAlphaBufferSize(8);
    panel->setFormat(surface);
    panel->setColor(Qt::transparent);
    panel->resize(220, 60);
    if (std::optional<quillvoce::Error> error =
            loadQuillvoceView(*panel, QuillvoceView::overlayCard,
                              {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}})) {
        return std::move(*error);
    }
    return panel;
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
