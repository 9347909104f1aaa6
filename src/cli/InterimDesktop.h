#pragma once

#include "app/DesktopServices.h"
#include "app/OverlayPresenter.h"
#include "app/TextInsertion.h"
#include "platform/AudioInput.h"

#include <memory>

namespace quillvoce {

// Stand-ins used by the program until the floating card and the paste into other applications exist:
// outcomes are written to standard error and the transcript is left on the clipboard. Nothing here
// pretends to paste.

class ConsoleOverlay final : public OverlayPresenter {
  public:
    OverlayModel& model() override { return model_; }
    void show(const OverlayModel::Phase& phase, std::optional<QRectF> targetFrame,
              std::optional<double> autoHide) override;
    void hide(double) override {}

  private:
    OverlayModel model_;
};

class ClipboardOnlyInsertion final : public TextInsertion {
  public:
    std::optional<InsertionTarget> captureTarget() override { return std::nullopt; }
    QCoro::Task<Result> insert(QString text, CancellationToken token) override;
};

class InterimDesktopServices final : public DesktopServices {
  public:
    explicit InterimDesktopServices(std::shared_ptr<AudioInput> input) : input_(std::move(input)) {}

    // Nothing is pasted into other applications yet, so no permission to do so is needed.
    bool isAccessibilityTrusted() override { return true; }
    bool isMicrophoneAuthorized() override { return input_->authorized(); }
    void beep() override;
    void putOnClipboard(const QString& text) override;

  private:
    std::shared_ptr<AudioInput> input_;
};

} // namespace quillvoce
