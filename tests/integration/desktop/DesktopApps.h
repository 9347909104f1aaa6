#pragma once

#include "RealDesktop.h"
#include "TestLoop.h"
#include "XClient.h"
#include "platform/linux/atspi/AtspiAccessibility.h"
#include "platform/linux/x11/X11ActiveWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <csignal>
#include <memory>
#include <optional>

namespace quillvoce::test {

// An application started for a test and ended with it; its standard output is kept line by line.
class LaunchedApp {
  public:
    LaunchedApp(const QString& program, const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                lines_.append(QString::fromUtf8(process_.readLine()).chopped(1));
            }
        });
        process_.start(program, arguments);
    }

    ~LaunchedApp() {
        resume();
        process_.kill();
        process_.waitForFinished();
    }

    std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }
    const QStringList& lines() const { return lines_; }
    bool printed(const QString& line) const { return lines_.contains(line); }

    // Waits until the application's window has the keyboard focus and its focused object is published
    // on the accessibility bus (an application publishes itself a moment after its window shows), or
    // only for the focus where the application publishes nothing there (xterm, URxvt).
    bool frontmost(ActiveWindow& windows, bool accessible = true) {
        atspi::AtspiAccessibility accessibility;
        return eventually([&] {
            const auto application = windows.frontmost();
            return application && application->pid == pid() && application->name &&
                   (!accessible || accessibility.focusedElement(pid()).has_value());
        });
    }

    // Makes the application stop answering anything, as a hung one does, and lets it go on again.
    void hang() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(process_.processId()), SIGCONT); }

  private:
    QProcess process_;
    QStringList lines_;
};

// Saves the whole screen for a person to look at afterwards.
inline void screenshot(const QString& name) {
    QDir().mkpath(QStringLiteral(QUILLVOCE_SCREENSHOT_DIR));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(QUILLVOCE_SCREENSHOT_DIR "/") + name +
                                                         QStringLiteral(".png"));
}

} // namespace quillvoce::test
