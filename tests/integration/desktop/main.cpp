#include "TestEnvironment.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

// A GUI application object (with widgets, for the tray menu) on the X server of scripts/ci/with-desktop;
// without one the tests cannot run and say so instead of passing. Listing the tests needs no server.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fputs("desktop tests need an X server: run them under scripts/ci/with-desktop\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
