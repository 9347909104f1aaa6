#pragma once

#include "app/recognition/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstring>

namespace quillvoce::test {

// The test program doubles as a parent of one child process, so that a test can kill that parent and
// watch what becomes of the child: `integration_tests --host-child PROGRAM STDERR_FILE`.
struct ChildProcessHost {
    static constexpr const char* flag = "--host-child";

    static bool wanted(int argc, char** argv) { return argc == 4 && std::strcmp(argv[1], flag) == 0; }

    static int run(int argc, char** argv) {
        QCoreApplication application(argc, argv);
        const QString program = QString::fromLocal8Bit(argv[2]);
        const QString stderrPath = QString::fromLocal8Bit(argv[3]);
        QTimer::singleShot(0, [program, stderrPath] {
            ChildProcess::run(program, {}, QDir::currentPath(), stderrPath, {})
                .then([](const Result<ChildProcess::Ending>&) { QCoreApplication::quit(); });
        });
        return application.exec();
    }
};

} // namespace quillvoce::test
