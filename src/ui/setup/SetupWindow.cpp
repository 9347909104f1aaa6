/*
 * Runs the settings window from loading to hiding. load() builds the window with its view model
 * and gives the QML content the objects it binds to; show() sizes it the first time, refreshes the
 * live state and brings it forward. While it is visible a timer keeps refreshing that state, and
 * hiding stops the timer and saves the frame. rememberFrameIn() has to come before the first
 * show() for a stored frame to be used.
 */
#include "ui/setup/SetupWindow.h"

#include "app/dictation/SessionCoordinator.h"
#include "app/models/ModelStore.h"
#include "app/settings/PreferencesStore.h"
#include "app/updates/UpdateService.h"
#include "ui/QuillvoceView.h"
#include "ui/setup/SetupLiveState.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <algorithm>
#include <array>

namespace quillvoce {

Result<std::unique_ptr<SetupWindow>> SetupWindow::load(PreferencesStore& prefs, WhisperCLIEngine& engine,
                                                       ModelStore& models, SessionCoordinator& coordinator,
                                                       UpdateService& updates, SetupLiveState& live,
                                                       std::function<void()> onDone) {
    // Owned from the start, so that a failed load destroys the window on return and the caller
    // receives just the error. The services are handed over as plain pointers and must outlive the
    // window.
    std::unique_ptr<SetupWindow> window(
        new SetupWindow({prefs, engine, models, coordinator, updates, live}, std::move(onDone)));
    if (std::optional<quillvoce::Error> error = loadQuillvoceView(
            *window, QuillvoceView::settingsWindow,
            {
                {QStringLiteral("prefs"), QVariant::fromValue<QObject*>(&prefs)},
                {QStringLiteral("models"), QVariant::fromValue<QObject*>(&models)},
                {QStringLiteral("coordinator"), QVariant::fromValue<QObject*>(&coordinator)},
                {QStringLiteral("updates"), QVariant::fromValue<QObject*>(&updates)},
                {QStringLiteral("live"), QVariant::fromValue<QObject*>(&live)},
                {QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&window->viewModel_)},
            })) {
        return std::move(*error);
    }
    return window;
}

// A given onDone replaces the hiding, so the window then stays up unless the callback hides it.
SetupWindow::SetupWindow(const SetupViewModel::Services& services, std::function<void()> onDone)
    : live_(services.live),
      viewModel_(services, [this, onDone = std::move(onDone)] { onDone ? onDone() : hide(); }) {
    setTitle(QStringLiteral("Quillvoce"));
    // The window's role on X11 (WM_WINDOW_ROLE), by which window managers and session tools tell it apart
    // from the floating card.
    setProperty("_q_xcb_wm_window_role", QByteArrayLiteral("settings"));
    setIcon(QIcon(QStringLiteral(":/qt/qml/Quillvoce/Ui/icons/quillvoce.svg")));
    setMinimumSize(QSize(minimumWidth, minimumHeight));

    // The interval is in seconds and the timer counts milliseconds: 1 second becomes 1000.
    poll_.setInterval(static_cast<int>(pollInterval * 1000));
    connect(&poll_, &QTimer::timeout, &live_, &SetupLiveState::refresh);
    connect(this, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible) {
            poll_.start();
        } else {
            poll_.stop();
            saveFrame();
        }
    });
    // Access may have been granted in the desktop's settings meanwhile.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            live_.refreshTrust();
        }
    });
}

SetupWindow::~SetupWindow() {
    // A window destroyed while on screen has not been through the hiding that saves its frame; a
    // hidden one has.
    if (isVisible()) {
        saveFrame();
    }
    // The content goes first: its bindings must never see the view model gone.
    setSource(QUrl());
}

void SetupWindow::show() {
    // Only the first show chooses a frame. Later ones leave the window where the user had it.
    if (!sized_) {
        if (const std::optional<QRect> frame = rememberedFrame()) {
            setGeometry(*frame);
        } else {
            const QScreen* screen = QGuiApplication::primaryScreen();
            resize(idealWidth,
                   idealHeight(screen != nullptr ? std::optional(screen->availableGeometry().height())
                                                 : std::nullopt));
            if (screen != nullptr) {
                // Must follow the resize, because centring uses the new width and height. Without
                // a screen the position is left alone.
                setPosition(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
            }
        }
        sized_ = true;
    }
    // Read before the window appears, since the timer's first tick comes a whole interval later.
    live_.refresh();
    QQuickView::show();
    raise();
    requestActivate();
}

void SetupWindow::rememberFrameIn(DefaultsDatabase& defaults) {
    frameStore_ = &defaults;
}

// Stored as "x y width height"; a frame that no screen shows any more (a monitor unplugged) is not used.
std::optional<QRect> SetupWindow::rememberedFrame() const {
    const std::optional<QString> text =
        frameStore_ != nullptr ? frameStore_->stringForKey(frameKey) : std::nullopt;
    if (!text) {
        return std::nullopt;
    }
    const QStringList parts = text->split(QLatin1Char(' '));
    std::array<int, 4> numbers{};
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        // The count is checked before the list is indexed, so "100 80 900" is refused in the first
        // round, as is any part that is not a number.
        bool ok = parts.size() == 4;
        numbers[index] = ok ? parts[static_cast<qsizetype>(index)].toInt(&ok) : 0;
        if (!ok) {
            return std::nullopt;
        }
    }
    // A stored size below the minimum is raised to it; the position is kept.
    const QRect frame(numbers[0], numbers[1], std::max(numbers[2], minimumWidth),
                      std::max(numbers[3], minimumHeight));
    for (const QScreen* screen : QGuiApplication::screens()) {
        // A partial overlap with one screen is enough.
        if (screen->availableGeometry().intersects(frame)) {
            return frame;
        }
    }
    return std::nullopt;
}

void SetupWindow::saveFrame() {
    // Before the first show the window has no chosen frame, and saving then would overwrite the
    // remembered one.
    if (frameStore_ != nullptr && sized_) {
        const QRect frame = geometry();
        frameStore_->setValue(frameKey, QStringLiteral("%1 %2 %3 %4")
                                            .arg(frame.x())
                                            .arg(frame.y())
                                            .arg(frame.width())
                                            .arg(frame.height()));
    }
}

int SetupWindow::idealHeight(std::optional<int> visibleScreenHeight) {
    constexpr int largest = 720;
    // A usable height of 768 gives 698, and 1080 gives 720 because of the cap. The minimum wins
    // over both, even on a screen lower than that.
    return visibleScreenHeight ? std::max(minimumHeight, std::min(*visibleScreenHeight - 70, largest))
                               : largest;
}

bool SetupWindow::event(QEvent* event) {
    // Closing hides the window; it is kept for the next time.
    if (event->type() == QEvent::Close) {
        // Hiding also stops the polling and saves the frame through visibleChanged. The event is
        // ignored and not passed on, so the base class does not carry out the close.
        hide();
        event->ignore();
        return true;
    }
    return QQuickView::event(event);
}

} // namespace quillvoce
