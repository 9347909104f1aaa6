#include "TestEnvironment.h"

#include <QApplication>
#include <QQuickWindow>
#include <gtest/gtest.h>

// The shell's windows and menus exist without a screen to show them on: the off-screen platform has one
// screen of its own.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
