#pragma once

#include "app/dictation/OverlayModel.h"
#include "app/runtime/Result.h"

#include <QQuickView>
#include <memory>

namespace quillvoce {

// The overlay card's window: frameless, above other windows, never focused and never activating
// Quillvoce when shown or clicked, so that typing goes on reaching the window being dictated into. It
// hosts the card (OverlayView.qml) and measures it. Main thread only.
class OverlayPanel final : public QQuickView {
    Q_OBJECT

  public:
    // The window with the card loaded, or the error that says why it cannot be shown.
    static Result<std::unique_ptr<OverlayPanel>> load(OverlayModel& model);

    // Puts the phase into the card.
    void setPhase(const OverlayModel::Phase& phase);
    // The card's natural height when it is `width` wide.
    double contentHeight(double width);
    // With a compositor the card's corners and edge are blended with what lies below; without one the
    // window is cut to the card's rounded shape.
    void setTranslucent(bool translucent);
    // Whether the card's animations run.
    void setShown(bool shown);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    OverlayPanel() = default;
    void applyShape();

    bool translucent_ = true;
};

} // namespace quillvoce
