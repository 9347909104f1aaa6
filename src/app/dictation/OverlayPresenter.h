#pragma once

#include "app/dictation/OverlayModel.h"

#include <QRectF>
#include <optional>

namespace quillvoce {

// The floating card as the dictation drives it.
class OverlayPresenter {
  public:
    virtual ~OverlayPresenter() = default;

    virtual OverlayModel& model() = 0;
    // Shows the phase near `targetFrame` (the window being dictated into, when known) and hides it
    // after `autoHide` seconds when given. Every call replaces a pending hide.
    virtual void show(const OverlayModel::Phase& phase, std::optional<QRectF> targetFrame,
                      std::optional<double> autoHide) = 0;
    virtual void hide(double afterSeconds) = 0;
};

} // namespace quillvoce
