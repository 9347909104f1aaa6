#include "ui/setup/SetupWindow.h"

#include "app/dictation/SessionCoordinator.h"
#include "app/models/ModelStore.h"
#include "app/settings/PreferencesStore.h"
#include "app/updates/UpdateService.h"
#include "ui/SymbolImageProvider.h"
#include "ui/setup/SetupLiveState.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <algorithm>
#include <array>

// The QML module's registration, generated into this library; calling it links the module in.
void qml_register_types_Quillvoce_Ui();

namespace quillvoce {

SetupWindow::SetupWindow(PreferencesStore& prefs, WhisperCLIEngine& engine, ModelStore& models,
                         SessionCoordinator& coordinator, UpdateService& updates, SetupLiveState& live,
                         std::function<void()> onDone)
    : live_(live), viewModel_({prefs, engine, models, coordinator, updates, live},
                              [this, onDone = std::move(onDone)] { onDone ? onDone() : hide(); }) {
    static const bool registered = [] {
        qml_register_types_Quillvoce_Ui();
        return true;
    }();
    Q_UNUSED(registered);

    setTitle(QStringLiteral("Quillvoce"));
    // The window's role on X11 (WM_WINDOW_ROLE), by which window managers and session tools tell it apart
    // from the floating card.
    setProperty("_q_xcb_wm_window_role", QByteArrayLiteral("settings"));
    setIcon(QIcon(QStringLiteral(":/qt/qml/Quillvoce/Ui/icons/quillvoce.svg")));
    setMinimumSize(QSize(minimumWidth, minimumHeight));
    QQuickView::engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickView::engine()->addImageProvider(QStringLiteral("symbol"), new SymbolImageProvider);
    setResizeMode(QQuickView::SizeRootObjectToView);
    setInitialProperties({
        {QStringLiteral("prefs"), QVariant::fromValue<QObject*>(&prefs)},
        {QStringLiteral("models"), QVariant::fromValue<QObject*>(&models)},
        {QStringLiteral("coordinator"), QVariant::fromValue<QObject*>(&coordinator)},
        {QStringLiteral("updates"), QVariant::fromValue<QObject*>(&updates)},
        {QStringLiteral("live"), QVariant::fromValue<QObject*>(&live)},
        {QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&viewModel_)},
    });
    setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillvoce/Ui/SetupView.qml")));
    if (rootObject() == nullptr) {
        qFatal("The settings window could not be loaded: %s", qPrintable(errors().value(0).toString()));
    }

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
    if (isVisible()) {
        saveFrame();
    }
    // The content goes first: its bindings must never see the view model gone.
    setSource(QUrl());
}

void SetupWindow::show() {
    if (!sized_) {
        if (const std::optional<QRect> frame = rememberedFrame()) {
            setGeometry(*frame);
        } else {
            const QScreen* screen = QGuiApplication::primaryScreen();
            resize(idealWidth,
                   idealHeight(screen != nullptr ? std::optional(screen->availableGeometry().height())
                                                 : std::nullopt));
            if (screen != nullptr) {
                setPosition(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
            }
        }
        sized_ = true;
    }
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
        bool ok = parts.size() == 4;
        numbers[index] = ok ? parts[static_cast<qsizetype>(index)].toInt(&ok) : 0;
        if (!ok) {
            return std::nullopt;
        }
    }
    const QRect frame(numbers[0], numbers[1], std::max(numbers[2], minimumWidth),
                      std::max(numbers[3], minimumHeight));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(frame)) {
            return frame;
        }
    }
    return std::nullopt;
}

void SetupWindow::saveFrame() {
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
    return visibleScreenHeight ? std::max(minimumHeight, std::min(*visibleScreenHeight - 70, largest))
                               : largest;
}

bool SetupWindow::event(QEvent* event) {
    // Closing hides the window; it is kept for the next time.
    if (event->type() == QEvent::Close) {
        hide();
        event->ignore();
        return true;
    }
    return QQuickView::event(event);
}

} // namespace quillvoce
