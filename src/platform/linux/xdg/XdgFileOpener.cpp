#include "platform/linux/xdg/XdgFileOpener.h"

#include <QFile>
#include <QProcess>
#include <QTimer>
#include <memory>

namespace quillvoce {

XdgFileOpener::XdgFileOpener(std::chrono::milliseconds settle, QObject* parent)
    : QObject(parent), settle_(settle) {}

XdgFileOpener::~XdgFileOpener() {
    // Ended here rather than by QProcess's destructor, which would warn, and with no answer any more.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void XdgFileOpener::open(const std::string& path, std::function<void(bool opened)> done) {
    auto* process = new QProcess(this);
    process->setProgram(QStringLiteral("xdg-open"));
    // A path is passed as the bytes it is, never through a shell.
    process->setArguments({QFile::decodeName(QByteArray::fromStdString(path))});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    // Whichever comes first answers: the exit, the failure to start, or the settling time.
    const auto answer = [pending =
                             std::make_shared<std::function<void(bool)>>(std::move(done))](bool opened) {
        if (*pending) {
            const std::function<void(bool)> callback = std::move(*pending);
            *pending = nullptr;
            callback(opened);
        }
    };
    auto* settled = new QTimer(process);
    settled->setSingleShot(true);
    connect(settled, &QTimer::timeout, process, [answer] { answer(true); });
    connect(process, &QProcess::finished, this, [process, answer](int code, QProcess::ExitStatus status) {
        answer(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [process, answer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            answer(false);
            process->deleteLater();
        }
    });
    process->start();
    settled->start(settle_);
}

} // namespace quillvoce
