/*
 * Keeps the tray icon's picture, tooltip and menu in step with the dictation. A phase or outcome
 * is pushed in through setPhase and setLastOutcome, while the menu pulls its state through a
 * callback just before it opens and turns the resulting entries into Qt actions. A triggered
 * action goes back out through the other callback with its command and value. A palette change
 * runs setPhase again with the stored phase, so that the picture is redrawn.
 */
#include "ui/TrayIcon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPalette>

namespace quillvoce {

namespace {

// A menu reads "&" as the mark of the key that chooses a line; a transcript's "&" is shown as written.
QString shownAsIs(QString title) {
    // "R&D" becomes "R&&D", which the menu draws as "R&D".
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The symbol drawn in the colour of the desktop's text, as a monochrome panel icon is.
QIcon symbolIcon(const QString& file) {
    QIcon icon;
    // Each size is drawn from the SVG itself, so the tray can pick a close one instead of
    // stretching a single picture.
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QImageReader reader(file);
        reader.setScaledSize(QSize(side, side));
        QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // SourceIn keeps the alpha already in the image and replaces its colour, so the fill of
        // the whole rectangle colours just the shape.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QGuiApplication::palette().color(QPalette::WindowText));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

TrayIcon::TrayIcon(std::function<TrayMenuState()> state, std::function<void(TrayCommand, const QString&)> run,
                   std::function<bool()> trayDrawsNamedIcons, QObject* parent)
    : QObject(parent), state_(std::move(state)), run_(std::move(run)),
      trayDrawsNamedIcons_(std::move(trayDrawsNamedIcons)) {
    icon_.setContextMenu(&menu_);
    connect(&menu_, &QMenu::aboutToShow, this, &TrayIcon::rebuild);
    // A click on the icon itself opens the menu too, as the tray's only way in.
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            menu_.popup(QCursor::pos());
        }
    });
    // The picture drawn in the text colour follows the desktop's colours.
    qGuiApp->installEventFilter(this);
    // These two calls run trayDrawsNamedIcons_ and state_ during construction, so whatever the
    // callbacks capture must be ready by then.
    setPhase(SessionPhase::idle);
    rebuild();
}

TrayIcon::~TrayIcon() {
    // The icon does not own its menu, so it lets go of it before the members are destroyed.
    icon_.setContextMenu(nullptr);
}

bool TrayIcon::show() {
    icon_.show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString TrayIcon::iconName(SessionPhase phase) {
    switch (phase) {
    case SessionPhase::idle:
        return QStringLiteral("quillvoce-idle-symbolic");
    case SessionPhase::starting:
    case SessionPhase::recording:
        return QStringLiteral("quillvoce-recording-symbolic");
    case SessionPhase::transcribing:
    case SessionPhase::inserting:
        return QStringLiteral("quillvoce-transcribing-symbolic");
    }
    return {};
}

void TrayIcon::refreshToolTip() {
    icon_.setToolTip(trayToolTip(phase_, lastOutcome_));
}

void TrayIcon::setLastOutcome(std::optional<QString> outcome) {
    lastOutcome_ = std::move(outcome);
    refreshToolTip();
}

void TrayIcon::setPhase(SessionPhase phase) {
    phase_ = phase;
    refreshToolTip();
    const QString name = iconName(phase);
    // The tray is asked anew at each call, so a host that appears or goes away later is taken into
    // account at the next phase or palette change.
    icon_.setIcon(
        trayDrawsNamedIcons_() && QIcon::hasThemeIcon(name)
            ? QIcon::fromTheme(name)
            : symbolIcon(QStringLiteral(":/qt/qml/Quillvoce/Ui/icons/") + name + QStringLiteral(".svg")));
}

bool TrayIcon::statusNotifierHostWatches() {
    // The interface is null when there is no connection to the session bus, which counts as no
    // host.
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus != nullptr && bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) {
        // The phase is unchanged; the call is made for the fresh picture. The event is still
        // passed on below.
        setPhase(phase_);
    }
    return QObject::eventFilter(watched, event);
}

void TrayIcon::rebuild() {
    // Clearing removes the lines, but the submenus are children of menu_ and would pile up with
    // each opening, so they are deleted separately. The QPointer turns null if one has already
    // gone.
    menu_.clear();
    for (const QPointer<QMenu>& submenu : submenus_) {
        if (submenu) {
            submenu->deleteLater();
        }
    }
    submenus_.clear();
    for (const TrayMenuEntry& entry : trayMenuContent(state_())) {
        add(menu_, entry);
    }
}

void TrayIcon::add(QMenu& menu, const TrayMenuEntry& entry) {
    switch (entry.kind) {
    case TrayMenuEntry::Kind::separator:
        menu.addSeparator();
        return;
    case TrayMenuEntry::Kind::submenu: {
        // Even a nested submenu has menu_ as its parent, so those of the last opening go with it.
        auto* submenu = new QMenu(shownAsIs(entry.title), &menu_);
        submenus_.emplace_back(submenu);
        for (const TrayMenuEntry& child : entry.children) {
            add(*submenu, child);
        }
        menu.addMenu(submenu);
        return;
    }
    case TrayMenuEntry::Kind::item:
        break;
    }
    QAction* action = menu.addAction(shownAsIs(entry.title));
    // A line without a command stays greyed whatever its enabled flag says.
    action->setEnabled(entry.command != TrayCommand::none && entry.enabled);
    if (entry.checked) {
        action->setCheckable(true);
        action->setChecked(*entry.checked);
    }
    if (entry.quitShortcut) {
        action->setShortcut(QKeySequence::Quit);
    }
    if (entry.command != TrayCommand::none) {
        // The command and value are copied into the handler because the entry belongs to a list
        // that is gone once rebuild() returns.
        connect(action, &QAction::triggered, this,
                [this, command = entry.command, value = entry.value] { run_(command, value); });
    }
}

} // namespace quillvoce
