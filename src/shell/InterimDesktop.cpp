#include "shell/InterimDesktop.h"

#include <cstdio>

namespace quillvoce {

QCoro::Task<TextInsertion::Result> ClipboardOnlyInsertion::insert(QString text, CancellationToken) {
    clipboard_.writeText(text.toStdString());
    co_return Result{Outcome::failed, QStringLiteral("Quillvoce")};
}

void TerminalBell::beep() {
    std::fputc('\a', stderr);
    std::fflush(stderr);
}

} // namespace quillvoce
