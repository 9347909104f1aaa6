#include "ChildProcessHost.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The application object gives the tests a main thread with an event loop.
int main(int argc, char** argv) {
    if (quillvoce::test::ChildProcessHost::wanted(argc, argv)) {
        return quillvoce::test::ChildProcessHost::run(argc, argv);
    }
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
