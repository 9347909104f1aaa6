/*
 * Builds a small window around one label and fills that label from the `missing` function, which
 * is asked again at each refresh instead of being kept as a list. The window is a member, so
 * hiding it keeps its widgets for the next show().
 */
#include "shell/MissingSetupWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillvoce {

MissingSetupWindow::MissingSetupWindow(std::function<QStringList()> missing, std::function<void()> done)
    : missing_(std::move(missing)), steps_(new QLabel) {
    window_.setWindowTitle(QStringLiteral("Quillvoce"));
    window_.setWindowRole(QStringLiteral("settings"));
    steps_->setWordWrap(true);
    steps_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox;
    QPushButton* doneButton = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    doneButton->setDefault(true);
    // `window_` is the connection's context, so the lambda, which holds `this`, is dropped with
    // the window. The window is hidden before `done` runs, so whatever `done` opens does not
    // compete with it.
    QObject::connect(doneButton, &QPushButton::clicked, &window_, [this, done = std::move(done)] {
        close();
        done();
    });
    auto* layout = new QVBoxLayout(&window_);
    auto* heading = new QLabel(QStringLiteral("<b>Set up Quillvoce</b>"));
    layout->addWidget(heading);
    // Adding the label to the layout makes it a child of `window_`, which then deletes it;
    // `steps_` only points to it.
    layout->addWidget(steps_);
    layout->addStretch();
    layout->addWidget(buttons);
    window_.resize(640, 240);
}

void MissingSetupWindow::show() {
    refresh();
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void MissingSetupWindow::refresh() {
    const QStringList steps = missing_();
    // join() puts bullets only between steps, so the first one is set in front: steps A and B give
    // "• A", a blank line, then "• B". An empty list would leave a lone bullet, hence its own
    // text.
    steps_->setText(steps.isEmpty()
                        ? QStringLiteral("Everything is set up. Dictate with the dictation key or "
                                         "Control-Alt-Space.")
                        : QStringLiteral("\u2022 ") + steps.join(QStringLiteral("\n\n\u2022 ")));
    window_.show();
    window_.raise();
    window_.activateWindow();
}

bool MissingSetupWindow::isKeyWindow() const {
    return window_.isActiveWindow();
}

void MissingSetupWindow::close() {
    window_.hide();
}

} // namespace quillvoce
