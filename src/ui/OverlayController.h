#pragma once

#include "app/dictation/OverlayPresenter.h"
#include "app/runtime/DelayedWork.h"

#include <QRectF>
#include <memory>
#include <optional>

namespace quillvoce {

class DesktopNotifications;
class FloatingPanels;
class OverlayPanel;
class PreferencesStore;
class TimerSource;

// Shows, places and hides the floating card for the dictation. The card appears beside the side of the
// screen the preferences choose, on the screen that holds the window being dictated into (remembered
// until the card has been hidden, so that a dictation's last message appears where its recording did).
// Every show and hide replaces the pending hide: only the latest request counts. Where the card cannot be
// shown without taking the keyboard focus (and with it the paste), the outcomes it would show (with its
// "Copy text" button) are desktop notifications instead, shown and closed on the card's schedule. Where
// neither can be shown, or the card cannot be loaded (a Qt module missing from the system), it says so
// once on standard error and dictations go on without a card. Main thread only.
class OverlayController final : public OverlayPresenter {
  public:
    OverlayController(PreferencesStore& preferences, TimerSource& timers, FloatingPanels& panels,
                      DesktopNotifications* notifications = nullptr);
    ~OverlayController() override;

    OverlayModel& model() override { return model_; }
    void show(const OverlayModel::Phase& phase, std::optional<QRectF> targetFrame,
              std::optional<double> autoHide) override;
    void hide(double afterSeconds) override;

    // The card's window, for tests and measurements; there whenever the card could be loaded.
    OverlayPanel& panel() { return *panel_; }
    bool hasPanel() const { return panel_ != nullptr; }

  private:
    void notify(const OverlayModel::Phase& phase, std::optional<double> autoHide);
    void layout(const OverlayModel::Phase& phase);

    PreferencesStore& preferences_;
    FloatingPanels& panels_;
    OverlayModel model_;
    // None when the card could not be loaded.
    std::unique_ptr<OverlayPanel> panel_;
    // Where outcomes go while no card can be shown; none otherwise.
    DesktopNotifications* notifications_ = nullptr;
    DelayedWork hideWork_;
    // The frame of the window being dictated into, in the window system's coordinates.
    std::optional<QRectF> screenHint_;
};

} // namespace quillvoce
