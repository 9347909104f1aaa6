#include "TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The application object gives the tests a main thread with an event loop.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
