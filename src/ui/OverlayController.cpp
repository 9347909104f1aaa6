/*
 * Puts a dictation's phases on screen, through the card's window or through desktop notifications.
 * The constructor settles which: at most one of `panel_` and `notifications_` is set, and show()
 * and hide() go by that. Both ways share one delayed hide, cancelled at the start of each show()
 * and scheduled through hide(). For the card, layout() hands over the phase and works out screen,
 * size and place before the window appears.
 */
#include "ui/OverlayController.h"

#include "app/settings/PreferencesStore.h"
#include "platform/DesktopNotifications.h"
#include "platform/FloatingPanels.h"
#include "ui/OverlayGeometry.h"
#include "ui/OverlayPanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextStream>
#include <vector>

namespace quillvoce {

OverlayController::OverlayController(PreferencesStore& preferences, TimerSource& timers,
                                     FloatingPanels& panels, DesktopNotifications* notifications)
    : preferences_(preferences), panels_(panels), hideWork_(timers) {
    // A card that took the focus would take the paste too.
    if (!panels_.keepFocusAway()) {
        QTextStream message(stderr);
        message << "Quillvoce cannot show its floating card on this desktop without taking the keyboard focus "
                   "from where you type, ";
        if (notifications != nullptr && notifications->available()) {
            notifications_ = notifications;
            notifications_->onAction = [this] { model_.copy(); };
            message << "so it tells how each dictation ended in a desktop notification instead." << Qt::endl;
        } else {
            message << "so dictations go on without it; `quillvoce status` tells how each one ended."
                    << Qt::endl;
        }
        return;
    }
    Result<std::unique_ptr<OverlayPanel>> panel = OverlayPanel::load(model_);
    if (panel.hasValue()) {
        panel_ = std::move(panel).value();
        // The hint is added to the flags the panel already has, since setFlags() replaces them
        // all.
        if (panels_.goPastTheWindowManager()) {
            panel_->setFlags(panel_->flags() | Qt::BypassWindowManagerHint);
        }
    } else {
        // `panel_` stays null and so does `notifications_` on this path, so a later show() ends in
        // notify(), which returns at once.
        QTextStream(stderr) << panel.error().description << Qt::endl;
    }
}

OverlayController::~OverlayController() {
    if (notifications_ != nullptr) {
        // The notifications object is not owned here and may outlive this controller. Its callback
        // holds `this`, so it is replaced before that pointer dangles.
        notifications_->onAction = [] {};
        notifications_->close();
    }
}

void OverlayController::show(const OverlayModel::Phase& phase, std::optional<QRectF> targetFrame,
                             std::optional<double> autoHide) {
    // A hide left over from the phase before would take the new one away early. Without `autoHide`
    // none is scheduled in its place, and the phase stays until the next show() or hide().
    hideWork_.cancel();
    if (targetFrame) {
        screenHint_ = targetFrame;
    }
    // The model outlives each dictation, so a new recording would otherwise begin with the time
    // and level of the last.
    if (phase.kind() == OverlayModel::Phase::Kind::recording) {
        model_.setElapsed(0);
        model_.setLevel(0);
    }
    if (!panel_) {
        notify(phase, autoHide);
        return;
    }
    layout(phase);
    if (!panel_->isVisible()) {
        // The window manager forgets a window's workspace hints whenever it is hidden.
        panels_.showOnAllWorkspaces(panel_->winId());
        panel_->show();
        panel_->setShown(true);
    }
    // Outside the test above, so that a card already visible also comes back to the top when its
    // phase changes.
    panel_->raise();
    if (autoHide) {
        hide(*autoHide);
    }
}

void OverlayController::hide(double afterSeconds) {
    if (!panel_) {
        if (notifications_ != nullptr) {
            hideWork_.schedule(afterSeconds, [this] { notifications_->close(); });
        }
        return;
    }
    hideWork_.schedule(afterSeconds, [this] {
        panel_->setShown(false);
        panel_->hide();
        // Forgotten only when the hide really runs: a show() that comes sooner cancels this work,
        // and the hint stays for it.
        screenHint_.reset();
    });
}

void OverlayController::notify(const OverlayModel::Phase& phase, std::optional<double> autoHide) {
    if (notifications_ == nullptr) {
        return;
    }
    // What the card says while a dictation goes on is the tray's to tell; its outcomes are notified.
    if (!phase.carriesText()) {
        notifications_->close();
        return;
    }
    // Only a recovery gets the button, whose press reaches the model's copy() through the callback
    // set in the constructor.
    const std::optional<std::string> action =
        phase.kind() == OverlayModel::Phase::Kind::recovery ? std::optional<std::string>("Copy text")
                                                            : std::nullopt;
    notifications_->show(phase.text().toStdString(), action);
    if (autoHide) {
        hide(*autoHide);
    }
}

void OverlayController::layout(const OverlayModel::Phase& phase) {
    std::vector<OverlayScreen> screens;
    std::optional<std::size_t> mainScreen;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == QGuiApplication::primaryScreen()) {
            // Noted before the push_back, so the size is the index this screen is about to get:
            // the second screen finds one entry and gets 1.
            mainScreen = screens.size();
        }
        screens.push_back({screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()});
    }
    const std::optional<std::size_t> chosen = OverlayGeometry::screenFor(screens, screenHint_, mainScreen);
    if (!chosen) {
        return;
    }
    const QRectF visible = screens[*chosen].visibleFrame;

    // The phase goes in before contentHeight() is asked, so that the height is that of the new
    // content at the width chosen for it.
    panel_->setPhase(phase);
    panel_->setTranslucent(panels_.blendsTranslucency());
    const double width = OverlayGeometry::width(phase.kind(), visible);
    const QRectF frame =
        OverlayGeometry::frame(visible, width, panel_->contentHeight(width), preferences_.side());
    panel_->setGeometry(frame.toRect());
    panel_->requestUpdate();
}

} // namespace quillvoce
