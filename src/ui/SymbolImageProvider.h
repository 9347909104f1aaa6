#pragma once

#include <QQuickImageProvider>

namespace quillvoce {

// The card's symbols: one-colour SVG shapes bundled with the program, painted in the colour of their
// role, as "image://symbol/<name>/<colour>" (a colour as Qt writes it, without its '#').
class SymbolImageProvider final : public QQuickImageProvider {
  public:
    SymbolImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace quillvoce
