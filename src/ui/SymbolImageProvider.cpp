/*
 * Turns an id such as "mic/ff8800" into a coloured picture: the id is split into a name and a
 * colour, the bundled SVG of that name is drawn at the asked size, and its pixels are then
 * repainted. An id of another form, or a shape that cannot be read, gives a null image.
 */
#include "ui/SymbolImageProvider.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

namespace quillvoce {

namespace {

constexpr int defaultSide = 16;

} // namespace

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // Eight digits put the opacity first, as QColor reads "#AARRGGBB": "80ff0000" is a
    // half-transparent red.
    static const QRegularExpression form(QStringLiteral("^([a-z-]+)/([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
    const QRegularExpressionMatch parts = form.match(id);
    if (!parts.hasMatch()) {
        return {};
    }
    QImageReader reader(QStringLiteral(":/qt/qml/Quillvoce/Ui/icons/%1.svg").arg(parts.captured(1)));
    // An absent or empty requested size falls back to 16 by 16.
    reader.setScaledSize(requestedSize.isValid() && !requestedSize.isEmpty()
                             ? requestedSize
                             : QSize(defaultSide, defaultSide));
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    // The shape keeps its coverage and takes the colour.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), QColor(QLatin1Char('#') + parts.captured(2)));
    painter.end();
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

} // namespace quillvoce
