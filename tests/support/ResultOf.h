#pragma once

#include "app/runtime/ResultTask.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <optional>

namespace quillvoce::test {

// Runs the event loop until the task has answered. None when it has not within the guard time, which only
// a broken program reaches (it keeps a failing test from hanging the run).
template <class T> std::optional<Result<T>> resultOf(ResultTask<T> task, int guardSeconds = 60) {
    // Shared with the continuation, which may come after this function gave up waiting.
    struct Waiting {
        std::optional<Result<T>> result;
        QEventLoop* loop = nullptr;
    };
    const auto waiting = std::make_shared<Waiting>();
    task.then([waiting](Result<T> answer) {
        waiting->result = std::move(answer);
        if (waiting->loop != nullptr) {
            waiting->loop->quit();
        }
    });
    if (!waiting->result) {
        QEventLoop loop;
        waiting->loop = &loop;
        QTimer::singleShot(guardSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        waiting->loop = nullptr;
    }
    return waiting->result;
}

} // namespace quillvoce::test
