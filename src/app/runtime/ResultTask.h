#pragma once

#include "app/runtime/Result.h"

#include <QCoroTask>

namespace quillvoce {

// The asynchronous operations of the services (transcription, delivery, downloads, update checks) are
// coroutines on the main thread that answer a Result and take a CancellationToken:
//
//     ResultTask<int> run(QString program, QStringList arguments, CancellationToken token) {
//         QProcess process;
//         process.start(program, arguments);
//         const auto stop = token.onCancel([&process] { process.kill(); });
//         co_await qCoro(process).waitForFinished(-1);
//         if (token.isCancelled()) {
//             co_return cancelled;
//         }
//         co_return process.exitCode();
//     }
//
// After every co_await the token is checked before anything else: cancellation is also how the owner
// says that it is going away, so a cancelled coroutine must not touch its owner again. Owners start such
// coroutines through a TaskHandle, whose cancel() and destructor cancel the token.
template <class T> using ResultTask = QCoro::Task<Result<T>>;

} // namespace quillvoce
