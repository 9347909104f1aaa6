#include "app/recognition/ChildProcess.h"

#include <QFile>
#include <QProcess>
#include <QTimer>
#include <cerrno>
#include <coroutine>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quillvoce::ChildProcess {

namespace {

// Suspends the coroutine until the child has ended or has failed to start. The coroutine is resumed from
// a queued call, never from inside the process's own signal: once resumed it destroys the process.
class Ended {
  public:
    explicit Ended(QProcess& process) : process_(process) {}

    bool await_ready() const { return process_.state() == QProcess::NotRunning; }

    void await_suspend(std::coroutine_handle<> coroutine) {
        const auto resume = [this, coroutine] {
            QObject::disconnect(finished_);
            QObject::disconnect(failed_);
            QMetaObject::invokeMethod(
                &process_, [coroutine] { coroutine.resume(); }, Qt::QueuedConnection);
        };
        finished_ = QObject::connect(&process_, &QProcess::finished, &process_, resume);
        failed_ = QObject::connect(&process_, &QProcess::errorOccurred, &process_,
                                   [resume](QProcess::ProcessError error) {
                                       if (error == QProcess::FailedToStart) {
                                           resume();
                                       }
                                   });
    }

    void await_resume() const {}

  private:
    QProcess& process_;
    QMetaObject::Connection finished_;
    QMetaObject::Connection failed_;
};

void signalGroup(pid_t group, int signal) {
    if (group > 0) {
        ::kill(-group, signal);
    }
}

// Runs on the main thread, where the process lives.
void stop(QProcess& process, pid_t group) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    signalGroup(group, SIGTERM);
    QTimer::singleShot(terminationGrace, &process, [&process, group] {
        if (process.state() != QProcess::NotRunning) {
            signalGroup(group, SIGKILL);
        }
    });
}

} // namespace

ResultTask<Ending> run(QString program, QStringList arguments, QString workingDirectory, QString stderrPath,
                       CancellationToken token, QProcessEnvironment environment, QString stdoutPath) {
    const int stderrFd = ::open(QFile::encodeName(stderrPath).constData(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (stderrFd < 0) {
        co_return Error::fromErrno(errno);
    }
    if (token.isCancelled()) {
        ::close(stderrFd);
        co_return cancelled;
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(stdoutPath.isEmpty() ? QProcess::nullDevice() : stdoutPath);
    // Standard error stays untouched by QProcess; the child puts the file there itself.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only.
    process.setChildProcessModifier([stderrFd, parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the line above took effect.
        if (::getppid() != parent || ::setpgid(0, 0) != 0 || ::dup2(stderrFd, STDERR_FILENO) < 0) {
            ::_exit(127);
        }
    });
    process.start();
    ::close(stderrFd);
    const auto group = static_cast<pid_t>(process.processId());
    if (group > 0) {
        // Also from this side, so that the group exists whenever a signal is sent to it.
        ::setpgid(group, group);
    }

    const CancellationRegistration stopOnCancel = token.onCancel([&process, group] {
        // The callback may run on any thread; the process is only touched on its own.
        QMetaObject::invokeMethod(
            &process, [&process, group] { stop(process, group); }, Qt::QueuedConnection);
    });
    co_await Ended(process);
    signalGroup(group, SIGKILL);

    if (token.isCancelled()) {
        co_return cancelled;
    }
    if (process.error() == QProcess::FailedToStart) {
        co_return Error(ErrorDomain::system, 0, process.errorString());
    }
    co_return Ending{process.exitStatus() == QProcess::CrashExit, process.exitCode()};
}

} // namespace quillvoce::ChildProcess
