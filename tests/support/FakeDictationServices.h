#pragma once

#include "app/dictation/OverlayPresenter.h"
#include "app/dictation/TextInsertion.h"

#include <QCoroTimer>
#include <QTimer>
#include <optional>
#include <vector>

namespace quillvoce::test {

// What the dictation asked the floating card to do, in order.
class FakeOverlay final : public OverlayPresenter {
  public:
    struct Shown {
        OverlayModel::Phase phase;
        std::optional<QRectF> targetFrame;
        std::optional<double> autoHide;
    };

    OverlayModel& model() override { return model_; }
    void show(const OverlayModel::Phase& phase, std::optional<QRectF> targetFrame,
              std::optional<double> autoHide) override {
        shown.push_back({phase, targetFrame, autoHide});
    }
    void hide(double afterSeconds) override { hides.push_back(afterSeconds); }

    const Shown& last() const { return shown.back(); }

    std::vector<Shown> shown;
    std::vector<double> hides;

  private:
    OverlayModel model_;
};

// A destination that answers with a chosen outcome, optionally after a delay on the event loop.
class FakeInsertion final : public TextInsertion {
  public:
    std::optional<InsertionTarget> captureTarget() override {
        ++captures;
        return target;
    }

    QCoro::Task<Result> insert(QString text, CancellationToken token) override {
        inserted.push_back(text);
        const Result result{outcome, appName};
        if (delayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delayMs);
            co_await timer;
            if (token.isCancelled()) {
                co_return result; // the caller is gone: this object may be too
            }
        }
        co_return result;
    }

    std::optional<InsertionTarget> target =
        InsertionTarget{4242, QStringLiteral("Notes"), std::nullopt, QRectF(100, 250, 800, 600)};
    Outcome outcome = Outcome::inserted;
    QString appName = QStringLiteral("Notes");
    int delayMs = 0;
    int captures = 0;
    std::vector<QString> inserted;
};

} // namespace quillvoce::test
