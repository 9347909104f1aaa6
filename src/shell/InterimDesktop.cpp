#include "shell/InterimDesktop.h"

#include <QTextStream>
#include <cstdio>

namespace quillvoce {

namespace {

QString describe(const OverlayModel::Phase& phase) {
    switch (phase.kind()) {
    case OverlayModel::Phase::Kind::recording:
        return QStringLiteral("Recording\u2026");
    case OverlayModel::Phase::Kind::transcribing:
        return QStringLiteral("Transcribing\u2026");
    case OverlayModel::Phase::Kind::success:
    case OverlayModel::Phase::Kind::message:
    case OverlayModel::Phase::Kind::recovery:
        return phase.text();
    }
    return {};
}

} // namespace

void ConsoleOverlay::show(const OverlayModel::Phase& phase, std::optional<QRectF>, std::optional<double>) {
    QTextStream(stderr) << "Quillvoce: " << describe(phase) << Qt::endl;
}

void TerminalBell::beep() {
    std::fputc('\a', stderr);
    std::fflush(stderr);
}

} // namespace quillvoce
