#include <QCoreApplication>
#include <csignal>
#include <gtest/gtest.h>

// The application object gives the tests a main thread with an event loop. A pipe microphone unloaded
// while written to must fail the write, not end the program.
int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
