#pragma once

#include <QString>

namespace quillvoce {

// The text as one line for a terminal, so that pasting it never runs a command: every control character
// and line break splits it, the pieces are joined with single spaces and the ends are trimmed.
QString terminalText(const QString& text);

} // namespace quillvoce
