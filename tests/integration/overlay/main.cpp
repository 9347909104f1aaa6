#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

// A GUI application object on the X server of scripts/ci/with-desktop, drawing the card as the program
// does; without a server the tests cannot run and say so instead of passing. Listing needs no server.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fputs("overlay tests need an X server: run them under scripts/ci/with-desktop\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
