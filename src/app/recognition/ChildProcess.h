#pragma once

#include "app/runtime/CancellationToken.h"
#include "app/runtime/ResultTask.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>

// Runs a helper program as a child process, awaited without blocking the main thread.
namespace quillvoce::ChildProcess {

// How the child ended.
struct Ending {
    // Ended by a signal rather than by exiting.
    bool signalled = false;
    // The exit status, or the number of the signal.
    int code = 0;

    bool operator==(const Ending&) const = default;
};

// Between asking a cancelled child to end and killing it.
inline constexpr std::chrono::milliseconds terminationGrace{2000};

// Runs `program` with `arguments`, each handed to it unchanged as one argument (no shell is involved), in
// `workingDirectory` and `environment`, with standard input on the null device and standard error written
// to `stderrPath`, which is created empty first (replacing an earlier file); standard output goes to
// `stdoutPath` likewise where one is given, else to the null device.
//
// The child leads a process group of its own and is killed when this process dies. Cancellation sends the
// group SIGTERM, and SIGKILL after terminationGrace; whatever is left of the group when the child has
// ended is killed too. The coroutine ends only once the child has been reaped, and a cancelled run
// answers cancelled even when the child ended on its own. Errors: the file cannot be created, or the
// program cannot be started; both carry the platform's message. Main thread only.
ResultTask<Ending> run(QString program, QStringList arguments, QString workingDirectory, QString stderrPath,
                       CancellationToken token,
                       QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                       QString stdoutPath = {});

} // namespace quillvoce::ChildProcess
