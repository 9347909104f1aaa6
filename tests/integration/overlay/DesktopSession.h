#pragma once

#include "TestLoop.h"
#include "XClient.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <optional>

namespace quillvoce::test {

// A window as the X server has it: its place on the root window, and whether it is on screen.
struct ServerWindow {
    QRect frame;
    bool viewable = false;
};

inline std::optional<ServerWindow> serverWindowOf(quint64 window) {
    const auto output =
        runXClient(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!output) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(*output);
    auto number = [&](const char* label) {
        const QRegularExpression pattern(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(text).captured(1).toInt();
    };
    return ServerWindow{
        {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")},
        text.contains(QLatin1String("Map State: IsViewable"))};
}

// Counts the frames a window hands to the X server, so that a test can wait for the first one after a
// change: a window with nothing new to draw draws nothing.
class FrameWatch {
  public:
    explicit FrameWatch(QQuickWindow& window)
        : window_(window), connection_(QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                                                        [this] { ++frames_; })) {}
    ~FrameWatch() { QObject::disconnect(connection_); }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // From now on, only a new frame counts.
    void awaitNext() { awaited_ = frames_ + 1; }

    // The awaited frame has reached the X server, and the server shows the window.
    bool arrived() {
        return eventually([this] {
            if (frames_ < awaited_) {
                return false;
            }
            const auto onServer = serverWindowOf(window_.winId());
            return onServer && onServer->viewable;
        });
    }

  private:
    QQuickWindow& window_;
    QMetaObject::Connection connection_;
    int frames_ = 0;
    int awaited_ = 1;
};

// The desktop around the card: the application being dictated into (a text field of another X client,
// focused by the window manager), and what the X server says about windows, focus and pixels.
class DesktopSession {
  public:
    DesktopSession() {
        target_.setProgram(QStringLiteral(QUILLVOCE_TYPING_TARGET));
        QObject::connect(&target_, &QProcess::readyReadStandardOutput, [this] {
            while (target_.canReadLine()) {
                const QString line = QString::fromUtf8(target_.readLine()).chopped(1);
                if (line.startsWith(QLatin1String("window "))) {
                    targetWindow_ = line.mid(7).toULongLong();
                } else if (line.startsWith(QLatin1String("text "))) {
                    typed_ = line.mid(5);
                }
            }
        });
    }

    ~DesktopSession() {
        target_.kill();
        target_.waitForFinished();
    }

    // Starts the target and waits until the window manager has made it the active window.
    bool startTarget() {
        target_.start();
        return eventually([this] { return targetWindow_ != 0; }) &&
               eventually([this] { return activeWindow() == targetWindow_; });
    }

    quint64 targetWindow() const { return targetWindow_; }
    // The target's text as it last reported it.
    const QString& typed() const { return typed_; }

    static std::optional<quint64> activeWindow() {
        const auto output = runXClient(QStringLiteral("xprop"),
                                       {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        static const QRegularExpression id(QStringLiteral("window id # (0x[0-9a-f]+)"));
        const QRegularExpressionMatch match = id.match(QString::fromUtf8(output.value_or(QByteArray())));
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        return match.captured(1).toULongLong(nullptr, 16);
    }

    static std::optional<ServerWindow> serverWindow(quint64 window) { return serverWindowOf(window); }

    // The named properties of a window, as xprop prints them.
    static QString properties(quint64 window, const QStringList& names) {
        return QString::fromUtf8(
            runXClient(QStringLiteral("xprop"),
                       QStringList{QStringLiteral("-id"), QString::number(window)} + names)
                .value_or(QByteArray()));
    }

    // Input through XTEST, as a person's keyboard and mouse would send it.
    static bool type(const QString& text) {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }
    static bool moveMouse(QPoint point) {
        return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    }
    static bool click(QPoint point) {
        return moveMouse(point) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }

    // What the screen shows in `area` (root coordinates, kept to the screen), as a person would see it.
    static QImage grab(const QRect& area) {
        QScreen* screen = QGuiApplication::screenAt(area.center());
        if (screen == nullptr) {
            return {};
        }
        const QRect onScreen = area.intersected(screen->geometry()).translated(-screen->geometry().topLeft());
        return screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
            .toImage();
    }

    // Keeps a picture among the test run's artifacts.
    static bool save(const QImage& image, const QString& name) {
        QDir().mkpath(QStringLiteral(QUILLVOCE_ARTIFACT_DIR));
        return image.save(QStringLiteral(QUILLVOCE_ARTIFACT_DIR "/%1.png").arg(name));
    }

  private:
    static bool xdotool(const QStringList& arguments) {
        return runXClient(QStringLiteral("xdotool"), arguments).has_value();
    }

    QProcess target_;
    quint64 targetWindow_ = 0;
    QString typed_;
};

} // namespace quillvoce::test
