#include "TestEnvironment.h"

#include <QApplication>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace {

QtMessageHandler qtHandler = nullptr;

// The off-screen platform says of every window mask and raise that it has no use for them.
void quietenOffScreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.startsWith(QLatin1String("This plugin does not support"))) {
        qtHandler(type, context, message);
    }
}

} // namespace

// Windows exist without a screen to show them on: the off-screen platform has one screen of its own, and
// the card is drawn by the processor as in the program. With widgets, for the tray's menu.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(quietenOffScreenNotices);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
