#pragma once

#include "app/runtime/Result.h"
#include "app/settings/DefaultsDatabase.h"
#include "ui/setup/SetupViewModel.h"

#include <QQuickView>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace quillvoce {

// The settings window: set-up, permissions, models, test dictation, preferences, style, dictionary,
// microphone volume and updates (SetupView.qml). The shell makes it once and keeps it; closing it only
// hides it. While it is shown, the live state is read again every second. Main thread only.
class SetupWindow final : public QQuickView {
    Q_OBJECT

  public:
    static constexpr int minimumWidth = 560;
    static constexpr int idealWidth = 640;
    static constexpr int minimumHeight = 420;
    static constexpr double pollInterval = 1.0;

    // The window with its content loaded, or the error that says why it cannot be shown. `onDone` runs
    // after "Done" has marked the set-up complete; without one the window hides itself.
    static Result<std::unique_ptr<SetupWindow>> load(PreferencesStore& prefs, WhisperCLIEngine& engine,
                                                     ModelStore& models, SessionCoordinator& coordinator,
                                                     UpdateService& updates, SetupLiveState& live,
                                                     std::function<void()> onDone = {});
    ~SetupWindow() override;

    // Brings the window up in front with the live state just read: the first time where it was last left
    // (when its frame is remembered and still on a screen), else at its ideal size in the middle.
    void show();

    // Keeps the window's frame in `defaults` under `frameKey` whenever it hides or goes, for the next run.
    void rememberFrameIn(DefaultsDatabase& defaults);
    static inline const QString frameKey = QStringLiteral("QuillvoceSettings");

    // 70 less than the screen's visible height, at most 720 (720 without a screen).
    static int idealHeight(std::optional<int> visibleScreenHeight);

  protected:
    bool event(QEvent* event) override;

  private:
    SetupWindow(const SetupViewModel::Services& services, std::function<void()> onDone);
    std::optional<QRect> rememberedFrame() const;
    void saveFrame();

    SetupLiveState& live_;
    DefaultsDatabase* frameStore_ = nullptr;
    SetupViewModel viewModel_;
    QTimer poll_;
    bool sized_ = false;
};

} // namespace quillvoce
