#include "DefaultsWriter.h"
#include "HistoryWriter.h"

#include <QCoreApplication>
#include <cstring>
#include <gtest/gtest.h>

// The application object gives the tests a main thread with an event loop. The same program doubles as
// the child process of the concurrent defaults and history tests.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], quillvoce::test::DefaultsWriter::flag) == 0) {
        return quillvoce::test::DefaultsWriter::run(argc, argv);
    }
    if (argc > 1 && std::strcmp(argv[1], quillvoce::test::HistoryWriter::flag) == 0) {
        return quillvoce::test::HistoryWriter::run(argc, argv);
    }
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
