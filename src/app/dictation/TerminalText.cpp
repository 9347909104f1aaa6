/*
 * Gathers characters into pieces in one pass, closing a piece at each splitting character, then
 * joins the pieces and trims the result by index.
 */
#include "app/dictation/TerminalText.h"

#include <QStringList>
#include <utility>

namespace quillvoce {

namespace {

// Covers C0 controls, tab included, DEL with the C1 controls, and the Unicode line and paragraph
// separators.
bool splitsLine(QChar c) {
    const char16_t u = c.unicode();
    return u <= 0x1F || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

bool isHorizontalSpace(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString terminalText(const QString& text) {
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (!splitsLine(c)) {
            piece.append(c);
        } else if (!piece.isEmpty()) {
            // Empty pieces are skipped, so "a\r\nb" gives "a b" with one space; the exchange
            // leaves piece empty for the next run.
            pieces.append(std::exchange(piece, QString()));
        }
    }
    if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    const QString joined = pieces.join(QLatin1Char(' '));
    qsizetype first = 0;
    qsizetype end = joined.size();
    // For text of spaces alone first reaches end, and the result is empty.
    while (first < end && isHorizontalSpace(joined[first])) {
        ++first;
    }
    while (end > first && isHorizontalSpace(joined[end - 1])) {
        --end;
    }
    return joined.mid(first, end - first);
}

} // namespace quillvoce
