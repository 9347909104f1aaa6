#pragma once

#include "shell/SetupWindow.h"

#include <QLabel>
#include <QWidget>
#include <functional>

namespace quillvoce {

// A plain window that says which steps of the set-up are missing and how to mend each, until the full
// settings window takes its place, and the outcome of an update check. Its Done button hides it and calls
// `done`.
class MissingSetupWindow final : public SetupWindow {
  public:
    // `missing` lists the steps each time the window shows; `done` runs when the user presses Done.
    MissingSetupWindow(std::function<QStringList()> missing, std::function<void()> done);

    void show() override;
    // Lists the steps again without bringing the window forward.
    void refresh();
    bool isKeyWindow() const override;
    // Hides it, as closing does.
    void close();
    const QWidget& widget() const { return window_; }

  private:
    std::function<QStringList()> missing_;
    QWidget window_;
    QLabel* steps_;
};

} // namespace quillvoce
