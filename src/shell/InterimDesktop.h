#pragma once

#include "app/dictation/OverlayPresenter.h"
#include "platform/SystemBeep.h"

namespace quillvoce {

// Stand-ins used by the program until the floating card exists: outcomes are written to standard error.

class ConsoleOverlay final : public OverlayPresenter {
  public:
    OverlayModel& model() override { return model_; }
    void show(const OverlayModel::Phase& phase, std::optional<QRectF> targetFrame,
              std::optional<double> autoHide) override;
    void hide(double) override {}

  private:
    OverlayModel model_;
};

// The terminal's bell on standard error.
class TerminalBell final : public SystemBeep {
  public:
    void beep() override;
};

} // namespace quillvoce
