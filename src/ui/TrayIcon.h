#pragma once

#include "core/SessionMachine.h"
#include "ui/TrayMenuContent.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <optional>
#include <vector>

namespace quillvoce {

// Quillvoce's icon in the desktop's tray (a StatusNotifierItem where the desktop hosts them, else the
// XEmbed tray of X11) and its menu, rebuilt from `state` each time it is about to open, so that it always
// shows the present; nothing in it changes while it is open. Chosen lines go to `run` with their value.
// Main thread only.
class TrayIcon : public QObject {
    Q_OBJECT

  public:
    // `trayDrawsNamedIcons` answers whether the desktop's tray draws icons by their names from the icon
    // theme (a StatusNotifierItem host does; the XEmbed tray shows Qt's picture): by default, whether such a
    // host watches the session bus.
    TrayIcon(std::function<TrayMenuState()> state, std::function<void(TrayCommand, const QString&)> run,
             std::function<bool()> trayDrawsNamedIcons = statusNotifierHostWatches,
             QObject* parent = nullptr);
    ~TrayIcon() override;

    // Puts the icon into the tray. False where the desktop shows no tray.
    bool show();
    // The icon for a phase of the dictation: a microphone when idle, a recording microphone while
    // recording, a waveform while transcribing and inserting. Where the tray draws icons itself (a
    // StatusNotifierItem host) and the icon theme has Quillvoce's symbolic icons (an installed Quillvoce
    // puts them there), the tray gets the icon by its name and colours it for its panel, light or dark, as
    // it does its own; else a picture of the symbol in the colour of the application's text, drawn anew
    // when that colour changes.
    void setPhase(SessionPhase phase);
    // How the last dictation ended, for the tooltip (trayToolTip).
    void setLastOutcome(std::optional<QString> outcome);
    QIcon icon() const { return icon_.icon(); }
    QString toolTip() const { return icon_.toolTip(); }
    QMenu& menu() { return menu_; }
    // The name of the icon for a phase in the icon theme ("quillvoce-idle-symbolic", ...).
    static QString iconName(SessionPhase phase);
    // Whether a StatusNotifierItem host watches the session bus.
    static bool statusNotifierHostWatches();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    void refreshToolTip();
    void add(QMenu& menu, const TrayMenuEntry& entry);

    std::function<TrayMenuState()> state_;
    std::function<void(TrayCommand, const QString&)> run_;
    std::function<bool()> trayDrawsNamedIcons_;
    QMenu menu_;
    QSystemTrayIcon icon_;
    SessionPhase phase_ = SessionPhase::idle;
    std::optional<QString> lastOutcome_;
    // The submenus of the last opening, made anew each time.
    std::vector<QPointer<QMenu>> submenus_;
};

} // namespace quillvoce
